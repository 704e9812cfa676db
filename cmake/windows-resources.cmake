# What Windows reads from a program file of its own: the application
# manifest (long paths where the system allows them, the systems the program
# was made for, started with the caller's rights and never raised) and the
# version resource (the Details of its Properties page). Both are compiled
# by the cross toolchain's resource compiler into the executable.
#
#   durvek_windows_resources(TARGET DESCRIPTION)
#
# DESCRIPTION is the file description the Properties page shows, kept as
# the target's DURVEK_FILE_DESCRIPTION property for the tests that read it
# back. The file version is the project's version.
enable_language(RC)

function(durvek_windows_resources target description)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/windows-resources/${target})
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(DURVEK_RC_INTERNAL_NAME ${name})
  set(DURVEK_RC_FILE_NAME ${name}${CMAKE_EXECUTABLE_SUFFIX})

  # The four numbers of a Windows version, a missing one 0.
  set(words "")
  foreach(part MAJOR MINOR PATCH TWEAK)
    set(n "${PROJECT_VERSION_${part}}")
    if(n STREQUAL "")
      set(n 0)
    endif()
    list(APPEND words ${n})
  endforeach()
  list(JOIN words "," DURVEK_RC_VERSION_WORDS)
  list(JOIN words "." DURVEK_RC_MANIFEST_VERSION)
  set(DURVEK_RC_VERSION_TEXT ${PROJECT_VERSION})
  # The year of this release, for the copyright.
  string(SUBSTRING "${DURVEK_RELEASE_DATE}" 0 4 DURVEK_RC_YEAR)

  # Strings of a resource script double their quotes and escape their
  # backslashes; in XML, the five special characters become entities.
  string(REPLACE "\\" "\\\\" rc_description "${description}")
  string(REPLACE "\"" "\"\"" DURVEK_RC_DESCRIPTION "${rc_description}")
  set(xml "${description}")
  foreach(pair "&;&amp;" "<;&lt;" ">;&gt;" "\";&quot;" "';&apos;")
    list(GET pair 0 from)
    list(GET pair 1 to)
    string(REPLACE "${from}" "${to}" xml "${xml}")
  endforeach()
  set(DURVEK_RC_XML_DESCRIPTION "${xml}")

  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/windows-manifest.xml.in
    ${dir}/${name}.manifest @ONLY)
  string(REPLACE "\\" "\\\\" manifest_path "${dir}/${name}.manifest")
  string(REPLACE "\"" "\"\"" DURVEK_RC_MANIFEST "${manifest_path}")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/windows-resources.rc.in
    ${dir}/${name}.rc @ONLY)

  target_sources(${target} PRIVATE ${dir}/${name}.rc)
  set_property(TARGET ${target} PROPERTY DURVEK_FILE_DESCRIPTION "${description}")
  # The compiler reads the manifest through the script; a changed manifest
  # compiles the script again.
  set_source_files_properties(${dir}/${name}.rc PROPERTIES OBJECT_DEPENDS ${dir}/${name}.manifest)
endfunction()
