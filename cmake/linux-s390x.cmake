# Cross build for Linux on s390x (64-bit, big-endian) with Debian's cross compiler
# (g++-s390x-linux-gnu); the tests run under qemu-user (qemu-s390x):
#   cmake -S . -B build-s390x -G Ninja --toolchain cmake/linux-s390x.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(DURVEK_CROSS_TRIPLE s390x-linux-gnu)
set(DURVEK_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
