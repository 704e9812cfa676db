# GoogleTest from its sources (Debian's googletest package), built with the
# compiler of this build: a cross build finds no GoogleTest library of its
# target. The project's warning flags are not applied to it, nor link-time
# optimization, which its CMake files (written for an older CMake) would
# ignore with a warning. Gives the targets gtest and gtest_main, and
# GTest::gtest and GTest::gtest_main.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
block()
  set(CMAKE_INTERPROCEDURAL_OPTIMIZATION OFF)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endblock()
set_target_properties(gtest gtest_main PROPERTIES COMPILE_OPTIONS "")
