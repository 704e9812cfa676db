# Tests of the Windows build, run under Wine through the cross-compiling
# emulator. Included from tests/CMakeLists.txt.
#
# The Windows-built test program holds the unit tests that need no POSIX
# host and the tests of the Windows layer itself; it runs durvek.exe with
# CreateProcess. The end-to-end and differential tests are those of the
# POSIX build: given DURVEK_HOST_TESTS (that build's durvek_tests), they run
# here with durvek.exe under Wine as the tool under test.

# GoogleTest from its sources, built with this compiler, without threads.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
include(${CMAKE_CURRENT_SOURCE_DIR}/googletest_from_source.cmake)

include(GoogleTest)

add_library(durvek_test_support STATIC windows/harness_windows.cpp support/hex.cpp
  support/file_bytes.cpp)
target_include_directories(durvek_test_support PUBLIC .)
target_compile_definitions(durvek_test_support PRIVATE DURVEK_BINARY="$<TARGET_FILE:durvek>"
  DURVEK_BATCH_BINARY="$<TARGET_FILE:durvek-batch>")
target_link_libraries(durvek_test_support PUBLIC gtest)
add_dependencies(durvek_test_support durvek durvek-batch)

add_executable(durvek_tests
  smoke_test.cpp
  real6_test.cpp
  real6_property_test.cpp
  rescale_test.cpp
  wide_test.cpp
  paths_test.cpp
  batch_names_test.cpp
  windows/platform_test.cpp
  windows/run_test.cpp
  windows/batch_windows_test.cpp
)
target_link_libraries(durvek_tests PRIVATE durvek_driver durvek_batch durvek_batch_platform durvek_core durvek_test_support gtest gtest_main)
gtest_discover_tests(durvek_tests DISCOVERY_TIMEOUT 120)

# durvek.exe under Wine, for the scripts that run the tool by its path.
set(DURVEK_WINE_TOOL ${CMAKE_CURRENT_BINARY_DIR}/durvek-under-wine)
configure_file(windows/durvek-under-wine.in ${DURVEK_WINE_TOOL}.in @ONLY)
file(GENERATE OUTPUT ${DURVEK_WINE_TOOL} INPUT ${DURVEK_WINE_TOOL}.in
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# durvek-batch.exe under Wine on its main paths.
set(DURVEK_WINE_BATCH ${CMAKE_CURRENT_BINARY_DIR}/durvek-batch-under-wine)
configure_file(windows/durvek-batch-under-wine.in ${DURVEK_WINE_BATCH}.in @ONLY)
file(GENERATE OUTPUT ${DURVEK_WINE_BATCH} INPUT ${DURVEK_WINE_BATCH}.in
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
add_test(NAME windows_batch COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/batch_test.sh
  ${DURVEK_WINE_BATCH} ${CMAKE_SOURCE_DIR})
set_tests_properties(windows_batch PROPERTIES TIMEOUT 300)
add_test(NAME windows_batch_archive COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/archive_test.sh
  ${DURVEK_WINE_BATCH} ${CMAKE_SOURCE_DIR})
set_tests_properties(windows_batch_archive PROPERTIES TIMEOUT 300)

# The samples at every clock they ship, byte for byte as checked in.
add_test(NAME examples COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/examples_test.sh
  ${DURVEK_WINE_TOOL} ${CMAKE_SOURCE_DIR}/examples)

# How the tests of the POSIX build start durvek.exe and read the order of
# a directory as Windows yields it.
add_executable(tool_host windows/tool_host.cpp)
target_link_options(tool_host PRIVATE -municode)

set(DURVEK_LIST_TOOL ${CMAKE_CURRENT_BINARY_DIR}/tool-host-list)
configure_file(windows/tool-host-list.in ${DURVEK_LIST_TOOL}.in @ONLY)
file(GENERATE OUTPUT ${DURVEK_LIST_TOOL} INPUT ${DURVEK_LIST_TOOL}.in
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(DURVEK_HOST_TESTS "" CACHE FILEPATH
  "durvek_tests of the POSIX build, to run its end-to-end and differential tests against durvek.exe")
if(DURVEK_HOST_TESTS)
  get_filename_component(host_tests_dir ${DURVEK_HOST_TESTS} DIRECTORY)
  set(DURVEK_HOST_TOOL ${host_tests_dir}/../durvek)
  # Left out, each with its reason:
  #  ResultFiles.ALengthOf256NeedsNoByteMore  sets a file-size limit in the
  #    child with setrlimit, which only the POSIX build answers;
  #  ResultFiles.CreatedWithTheUmask  checks the POSIX creation mode;
  #  Names.WhichEntriesAreListedAndWhatTheirResultsAreCalled  keeps names
  #    that differ only in case apart, which Windows does not (the Windows
  #    names test is WindowsRun.*);
  #  ResultFiles.StandardOutputOntoAResultStopsBeforeTouchingIt  hands
  #    durvek.exe a standard output opened on this host, whose file Wine
  #    cannot name (GetFileInformationByHandle fails on it), where Windows
  #    always can (the Windows test is WindowsRun.StandardOutputOnto*, with
  #    a handle Windows opened).
  set(posix_only
    ResultFiles.ALengthOf256NeedsNoByteMore
    ResultFiles.CreatedWithTheUmask
    Names.WhichEntriesAreListedAndWhatTheirResultsAreCalled
    ResultFiles.StandardOutputOntoAResultStopsBeforeTouchingIt)
  list(JOIN posix_only ":" posix_only)
  set(groups
    "end_to_end|RoadOfOneFile.*:Arguments.*:Options.*:Clock.*:Examples.*:Order.*:ResultFiles.*:LineRules.*:Rescaling.*:Names.*:Console.*:ConsoleFails.NoStandardOutputOrNoReaderStopsAtTheFirstLine"
    "differential_model_pieces|Differential.Real6*:Differential.SourceReading*"
    "differential_random_directories|Differential.RandomDirectoriesAgreeWithTheModel"
    "differential_random_clocks|Differential.RandomClockTextsAgreeWithTheModel"
    "differential_hand_picked|Differential.HandPickedDirectoriesAgreeWithTheModel")
  foreach(group IN LISTS groups)
    string(REPLACE "|" ";" group ${group})
    list(GET group 0 name)
    list(GET group 1 filter)
    add_test(NAME ${name}_under_wine
      COMMAND ${DURVEK_HOST_TESTS} --gtest_filter=${filter}-${posix_only})
    set_tests_properties(${name}_under_wine PROPERTIES TIMEOUT 900 ENVIRONMENT
      "DURVEK_TOOL_UNDER_TEST=$<TARGET_FILE:durvek>;DURVEK_TOOL_HOST=${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:tool_host>")
  endforeach()
  add_test(NAME same_reports_as_posix
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/same_reports_test.sh
      ${DURVEK_HOST_TOOL} ${DURVEK_WINE_TOOL} ${DURVEK_LIST_TOOL})
else()
  message(STATUS "DURVEK_HOST_TESTS not set: the end-to-end tests against durvek.exe are not registered")
endif()

# The zip package: what it holds, its two programs with their resources,
# and both on its samples.
add_test(NAME windows_zip COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/zip_test.sh
  ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${CMAKE_CROSSCOMPILING_EMULATOR}
  ${PROJECT_VERSION} "$<TARGET_PROPERTY:durvek,DURVEK_FILE_DESCRIPTION>"
  "$<TARGET_PROPERTY:durvek-batch,DURVEK_FILE_DESCRIPTION>")

# Ctrl-C under Wine: in a long run, and with a stalled pipe as standard output.
add_test(NAME windows_interrupt COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/interrupt_test.sh
  ${DURVEK_WINE_TOOL})
set_tests_properties(windows_interrupt PROPERTIES TIMEOUT 120)
