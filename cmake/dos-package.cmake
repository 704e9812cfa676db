# DOS: DURVEK.EXE made from the linked image, and the DOS zip.
#
# The program is linked by src/platform/dos/dos.ld into an ELF file whose
# sections stand at their places in the .EXE (the MZ header, the code
# segment, the data segment); objcopy writes them out as the file. The
# linker's own binary output is not used: for a 16-bit relocation it drops
# the addend kept in the instruction, and every reference to the second or
# later field of a constant read the first.
set(dos_script ${PROJECT_SOURCE_DIR}/src/platform/dos/dos.ld)
target_sources(durvek PRIVATE src/platform/dos/startup.S)
target_link_options(durvek PRIVATE -T ${dos_script}
  -Wl,-Map,${PROJECT_BINARY_DIR}/DURVEK.MAP)
set_target_properties(durvek PROPERTIES OUTPUT_NAME durvek.elf LINK_DEPENDS ${dos_script})
set(dos_exe ${PROJECT_BINARY_DIR}/DURVEK.EXE)
add_custom_command(TARGET durvek POST_BUILD
  COMMAND ${DURVEK_DOS_OBJCOPY} -O binary $<TARGET_FILE:durvek> ${dos_exe}
  COMMENT "DURVEK.EXE" VERBATIM)

# The zip: one directory, DURVEK, with the program, the README and the
# licence, their lines ended by CR LF, every name in the 8.3 form.
set(dos_zip_root ${PROJECT_BINARY_DIR}/dos-zip)
set(dos_zip ${PROJECT_BINARY_DIR}/durvek-${PROJECT_VERSION}-dos.zip)
file(MAKE_DIRECTORY ${dos_zip_root})
add_custom_command(OUTPUT ${dos_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${dos_zip_root}/DURVEK
  COMMAND ${CMAKE_COMMAND} -E make_directory ${dos_zip_root}/DURVEK
  COMMAND ${CMAKE_COMMAND} -E copy ${dos_exe} ${dos_zip_root}/DURVEK/DURVEK.EXE
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/README.md
    -DOUT=${dos_zip_root}/DURVEK/README.TXT -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/LICENSE
    -DOUT=${dos_zip_root}/DURVEK/LICENSE.TXT -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
  COMMAND ${CMAKE_COMMAND} -E rm -f ${dos_zip}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${dos_zip} --format=zip "--mtime=${DURVEK_RELEASE_DATE} 00:00:00 UTC" DURVEK
  WORKING_DIRECTORY ${dos_zip_root}
  DEPENDS durvek ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
    ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
  COMMENT "durvek-${PROJECT_VERSION}-dos.zip" VERBATIM)
add_custom_target(durvek_dos_zip ALL DEPENDS ${dos_zip})

# The helper program of the tests under DOSBox (scripts/ci-dos.sh):
# VECTORS.EXE writes the vectors the tool takes over. Laid out like
# DURVEK.EXE, on the same start-up code.
foreach(helper vectors)
  string(TOUPPER ${helper} name)
  add_executable(dos_${helper} tests/dos/${helper}.cpp src/platform/dos/startup.S)
  target_link_libraries(dos_${helper} PRIVATE durvek_core)
  target_link_options(dos_${helper} PRIVATE -T ${dos_script})
  set_target_properties(dos_${helper} PROPERTIES LINK_DEPENDS ${dos_script})
  add_custom_command(TARGET dos_${helper} POST_BUILD
    COMMAND ${DURVEK_DOS_OBJCOPY} -O binary $<TARGET_FILE:dos_${helper}>
      ${PROJECT_BINARY_DIR}/${name}.EXE
    COMMENT "${name}.EXE" VERBATIM)
endforeach()
