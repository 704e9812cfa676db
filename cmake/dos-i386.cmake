# DURVEK.EXE for MS-DOS on a 386 or later, with Debian's i686 cross compiler
# (g++-i686-linux-gnu): code for real mode with 32-bit operands (-m16),
# freestanding, nothing of the C or C++ run-time libraries linked. The
# library's headers are used for their templates and declarations alone;
# what the compiled code calls of a run-time library is the project's own
# (src/platform/dos/runtime.cpp). The system's own g++ cannot stand in: it
# has no 32-bit headers unless gcc-multilib is installed, and Debian's
# gcc-multilib conflicts with the i686 cross compiler the cross builds use.
#   cmake -S . -B build-dos --toolchain cmake/dos-i386.cmake   (or --preset dos)
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(DURVEK_DOS ON CACHE BOOL "Build DURVEK.EXE for MS-DOS" FORCE)

set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_ASM_COMPILER i686-linux-gnu-gcc)
set(DURVEK_DOS_OBJCOPY i686-linux-gnu-objcopy)

# The compiler's tests link nothing: no C run-time start-up exists here.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# -Os: the code has one 64 KiB segment. No unwind tables or stack protector:
# nothing here could serve them.
set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -fno-pic -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-Os")
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-Os")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO_INIT "-Os")
set(CMAKE_ASM_FLAGS_INIT "-m16")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -static -Wl,--gc-sections -Wl,--no-check-sections -Wl,--build-id=none")
