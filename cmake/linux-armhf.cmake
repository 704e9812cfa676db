# Cross build for Linux on 32-bit ARM with hardware floating point (armhf)
# with Debian's cross compiler (g++-arm-linux-gnueabihf); the tests run under
# qemu-user (qemu-arm):
#   cmake -S . -B build-armhf -G Ninja --toolchain cmake/linux-armhf.cmake
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(DURVEK_CROSS_TRIPLE arm-linux-gnueabihf)
set(DURVEK_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
