# The Windows zip: durvek.exe at the top, with the README, the licence, the
# documents of docs/ and the sample files. `cpack` in the cross build tree makes it.
set(CMAKE_INSTALL_BINDIR . CACHE PATH "where durvek.exe goes in the package")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "durvek-${PROJECT_VERSION}-windows-x86_64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

# The README, the licence and the documents of docs/ that the README links
# to, with Windows' line ends, CR LF, so that every editor there shows their
# lines; made when the program is built, each in its place in the zip.
set(texts README.md)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  list(APPEND texts LICENSE)
endif()
file(GLOB documents RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/docs/*.md)
list(APPEND texts ${documents})
set(crlf_texts "")
foreach(name IN LISTS texts)
  set(out ${PROJECT_BINARY_DIR}/crlf/${name})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/${name} -DOUT=${out}
      -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/${name} ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    COMMENT "${name} with CR LF line ends" VERBATIM)
  list(APPEND crlf_texts ${out})
  get_filename_component(place ${name} DIRECTORY)
  if(NOT place)
    set(place .)
  endif()
  install(FILES ${out} DESTINATION ${place})
endforeach()
add_custom_target(durvek_crlf_texts ALL DEPENDS ${crlf_texts})

# The samples byte for byte as checked in (their line ends are part of what
# they show); the repository's own attribute file stays out.
install(DIRECTORY examples/ DESTINATION examples PATTERN .gitattributes EXCLUDE)
