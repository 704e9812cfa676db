# Cross build for Linux on 32-bit x86 (i686) with Debian's cross compiler
# (g++-i686-linux-gnu); the tests run under qemu-user (qemu-i386):
#   cmake -S . -B build-i686 -G Ninja --toolchain cmake/linux-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(DURVEK_CROSS_TRIPLE i686-linux-gnu)
set(DURVEK_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

# Linked statically: under qemu-i386 (Debian 12's qemu 7.2) the child of a
# fork in a program linked against the shared cross C library spins and
# never reaches its exec, and the tests start the tool with fork and exec. The static C library's getaddrinfo, which GoogleTest's
# result streaming names, makes the linker warn for the test program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
