# Cross-build for 64-bit Windows with Debian's mingw-w64 (MSVCRT, POSIX threads).
set(OCTOVUELCO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
include(${CMAKE_CURRENT_LIST_DIR}/windows-cross.cmake)
