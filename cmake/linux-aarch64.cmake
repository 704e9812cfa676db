# Cross build for Linux on 64-bit ARM (aarch64) with Debian's cross compiler
# (g++-aarch64-linux-gnu); the tests run under qemu-user (qemu-aarch64):
#   cmake -S . -B build-aarch64 -G Ninja --toolchain cmake/linux-aarch64.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(DURVEK_CROSS_TRIPLE aarch64-linux-gnu)
set(DURVEK_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
