# The common part of the Linux cross builds (cmake/linux-*.cmake), each made
# with Debian's cross compiler for its target and run under qemu-user. The
# caller sets DURVEK_CROSS_TRIPLE (the compiler's prefix), DURVEK_CROSS_QEMU
# (the qemu-user program of that processor) and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${DURVEK_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${DURVEK_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${DURVEK_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs are linked as usual, against the target's shared C and C++
# libraries, which Debian's cross compiler brings along under /usr/TRIPLE;
# qemu-user looks for them and the program's loader there (-L, the same as
# QEMU_LD_PREFIX). A static link would need no prefix, but there the static
# C library's getaddrinfo, which GoogleTest's result streaming names, makes
# the linker warn.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${DURVEK_CROSS_QEMU} -L /usr/${DURVEK_CROSS_TRIPLE})
