# Cross build for 32-bit x86 Windows with Debian's MinGW-w64 compilers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ORVANDEL_MINGW_TRIPLE i686-w64-mingw32)
# The posix thread model: GoogleTest needs std::mutex, which GCC 12 offers
# only on winpthreads. The library itself uses no threads, so the module
# never imports winpthreads (the export check verifies the import list).
set(CMAKE_C_COMPILER ${ORVANDEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANDEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVANDEL_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${ORVANDEL_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${ORVANDEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Executables (tests, hosts) link the GCC runtime and winpthreads
# statically, so Wine needs no MinGW DLLs on its search path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
