# MinGW-w64 for 32-bit Windows, from Debian's g++-mingw-w64-i686-posix (POSIX threads, which
# Qt needs for std::thread and friends).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(PESTOVAN_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${PESTOVAN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PESTOVAN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PESTOVAN_MINGW_TRIPLET}-windres)

# The compiler's own default is a Pentium Pro with x87 arithmetic, while Qt builds its libraries
# with SSE2 anyway. Name one baseline for everything in the package, Qt, its plugins and the
# program: SSE2, which every PC that runs a Windows still in use has. SSE arithmetic also gives
# the program's doubles the same rounding as the 64-bit builds (x87 keeps 80-bit intermediates),
# and with SSE enabled this compiler realigns the stack where Windows hands over only 4 bytes.
set(CMAKE_C_FLAGS_INIT "-march=pentium4 -mtune=generic -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-march=pentium4 -mtune=generic -mfpmath=sse")

set(CMAKE_FIND_ROOT_PATH /usr/${PESTOVAN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
