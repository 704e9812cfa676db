# The Windows zip: durvek.exe at the top, with the README, the licence and
# the sample files. `cpack` in the cross build tree makes it.
set(CMAKE_INSTALL_BINDIR . CACHE PATH "where durvek.exe goes in the package")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "durvek-${PROJECT_VERSION}-windows-x86_64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

install(FILES README.md DESTINATION .)
if(EXISTS ${CMAKE_SOURCE_DIR}/LICENSE)
  install(FILES LICENSE DESTINATION .)
endif()
install(DIRECTORY examples/ DESTINATION examples)
