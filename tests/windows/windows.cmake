# Tests of the Windows build, run under Wine through the cross-compiling
# emulator. Included from tests/CMakeLists.txt.
#
# The Windows-built test program holds the unit tests that need no POSIX
# host and the tests of the Windows layer itself; it runs durvek.exe with
# CreateProcess. The end-to-end and differential tests are those of the
# POSIX build: given DURVEK_HOST_TESTS (that build's durvek_tests), they run
# here with durvek.exe under Wine as the tool under test.

# GoogleTest from its sources, built with this compiler; the project's
# warning flags are not applied to it.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_target_properties(gtest gtest_main PROPERTIES COMPILE_OPTIONS "")

include(GoogleTest)

add_library(durvek_test_support STATIC windows/harness_windows.cpp)
target_include_directories(durvek_test_support PUBLIC .)
target_compile_definitions(durvek_test_support PRIVATE DURVEK_BINARY="$<TARGET_FILE:durvek>")
target_link_libraries(durvek_test_support PUBLIC gtest)
add_dependencies(durvek_test_support durvek)

add_executable(durvek_tests
  smoke_test.cpp
  real6_test.cpp
  real6_property_test.cpp
  rescale_test.cpp
  fast_division_test.cpp
  windows/platform_test.cpp
)
target_link_libraries(durvek_tests PRIVATE durvek_core durvek_test_support gtest gtest_main)
gtest_discover_tests(durvek_tests DISCOVERY_TIMEOUT 120)

# durvek.exe under Wine, for the scripts that run the tool by its path.
set(DURVEK_WINE_TOOL ${CMAKE_CURRENT_BINARY_DIR}/durvek-under-wine)
configure_file(windows/durvek-under-wine.in ${DURVEK_WINE_TOOL}.in @ONLY)
file(GENERATE OUTPUT ${DURVEK_WINE_TOOL} INPUT ${DURVEK_WINE_TOOL}.in
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The samples at every clock they ship, byte for byte as checked in.
add_test(NAME examples COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/examples_test.sh
  ${DURVEK_WINE_TOOL} ${CMAKE_SOURCE_DIR}/examples)

set(DURVEK_HOST_TESTS "" CACHE FILEPATH
  "durvek_tests of the POSIX build, to run its end-to-end and differential tests against durvek.exe")
if(DURVEK_HOST_TESTS)
  add_test(NAME end_to_end_under_wine
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/host_tests.sh ${DURVEK_HOST_TESTS}
      ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:durvek>)
  set_tests_properties(end_to_end_under_wine PROPERTIES TIMEOUT 1500)
  add_test(NAME same_reports_as_posix
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/same_reports_test.sh
      ${DURVEK_WINE_TOOL} $<TARGET_FILE_DIR:durvek>/../build/durvek)
else()
  message(STATUS "DURVEK_HOST_TESTS not set: the end-to-end tests against durvek.exe are not registered")
endif()
