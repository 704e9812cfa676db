# The hardening a distribution expects of a program it ships: position-
# independent code and executable, stack protection, the checked variants of
# the C library's string and memory functions, and a relocation table made
# read-only once the program is loaded. It costs a whole run nothing that
# the benchmark can tell from its noise: some three instructions a record
# (about 0.7 per cent of the instructions of a run, callgrind). The flags
# are those of the ELF toolchains; a Windows build keeps its own defaults,
# and the DOS build, which links no C library, has nothing they apply to.
option(DURVEK_HARDENING "Build with PIE, stack protection, _FORTIFY_SOURCE and full RELRO" ON)

if(DURVEK_HARDENING AND NOT WIN32 AND NOT DURVEK_DOS)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong)
  # The checked functions need the optimizer; a Debug build would only get
  # the C library's warning that it is off.
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
