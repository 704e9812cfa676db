# Installation and the Debian package (`cpack -G DEB` in the build tree).
#
# Who maintains the package and where its home page is are the packager's to
# say: DURVEK_MAINTAINER ("Name <address>") and DURVEK_HOMEPAGE (a URL) are
# cache variables. The maintainer defaults to DEBFULLNAME and DEBEMAIL, the
# names Debian's own tools read, when both are set at the first configure,
# and otherwise to an address in the reserved .invalid domain, which says
# plainly that nobody is reached there. Without a homepage the package has
# no Homepage field.
include(GNUInstallDirs)

if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(durvek_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(durvek_default_maintainer "The DURVEK authors <durvek@packager.invalid>")
endif()
set(DURVEK_MAINTAINER "${durvek_default_maintainer}" CACHE STRING
  "Maintainer of the Debian package, as Name <address>")
set(DURVEK_HOMEPAGE "" CACHE STRING "Home page of the project (the package's Homepage field)")

# The manual pages, with the version and date of this release and where
# bugs go.
if(DURVEK_HOMEPAGE)
  set(DURVEK_BUG_REPORTS "Report bugs at\n.UR ${DURVEK_HOMEPAGE}\n.UE .")
else()
  set(DURVEK_BUG_REPORTS "Report bugs to whoever supplied this copy of durvek; for a Debian package,\nthe maintainer that\n.B dpkg\\~\\-s\\~durvek\nshows.")
endif()
foreach(page durvek.1 durvek.5 durvek-batch.1)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
endforeach()

install(TARGETS durvek durvek-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Every package holds the program without its debugging information.
set(CPACK_STRIP_FILES ON)

# The rest is the manual pages and the Debian package, which a Windows build
# has no use for: its zip (cmake/windows-package.cmake) holds the README.
if(WIN32)
  include(CPack)
  return()
endif()
install(FILES ${PROJECT_BINARY_DIR}/man/durvek.1 ${PROJECT_BINARY_DIR}/man/durvek-batch.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/man/durvek.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)

# The machine-readable copyright file and the changelog, as Debian places
# them; the changelog compressed without name or time stamp, so that the
# package is the same bytes from one build to the next.
if(DURVEK_HOMEPAGE)
  set(DURVEK_COPYRIGHT_SOURCE "Source: ${DURVEK_HOMEPAGE}\n")
else()
  set(DURVEK_COPYRIGHT_SOURCE "")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in
  ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
  ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/debian/changelog
  OUTPUT_FILE ${PROJECT_BINARY_DIR}/debian/changelog.gz COMMAND_ERROR_IS_FATAL ANY)

install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README, which --help names, and the developers' documents it links to,
# beside it as in the source tree, so that the links hold.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
  FILES_MATCHING PATTERN "*.md")

set(CPACK_PACKAGE_NAME durvek)
set(CPACK_PACKAGE_VENDOR "The DURVEK authors")
set(CPACK_PACKAGE_CONTACT "${DURVEK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DURVEK_MAINTAINER}")
if(DURVEK_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${DURVEK_HOMEPAGE}")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rescale measurement files for a given processor clock")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "durvek converts every *.SI1 source file of the current directory into a
*.SIG result file for a processor clock given in MHz: the title is copied,
the header value and the first three values of every record are rescaled
against the reference clock of 4.77 MHz with exact, bit-reproducible
arithmetic, and the fourth value is copied. durvek-batch checks or converts
whole directory trees the same way, file by file, in parallel, and names
every problem with its file and line.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
find_program(DURVEK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DURVEK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
endif()

# The manual pages go into the package gzip-compressed, as Debian installs
# them, and so does every document of usr/share/doc/durvek above 4 KiB but
# the copyright file, which Debian keeps plain; `cmake --install` keeps them
# all plain.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/cpack-compress-man.cmake CONTENT [[
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.[15]")
list(FILTER pages INCLUDE REGEX "/man/man[15]/[^/]*\\.[15]$")
file(GLOB_RECURSE docs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/durvek/*.md")
foreach(doc IN LISTS docs)
  file(SIZE "${doc}" size)
  if(size GREATER 4096)
    list(APPEND pages "${doc}")
  endif()
endforeach()
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
]] @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/cpack-compress-man.cmake)
include(CPack)
