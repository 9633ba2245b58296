# Cross-build for 64-bit Windows on the UCRT, as MSYS2's UCRT64 environment
# builds: GCC from Debian 13's g++-mingw-w64-ucrt64.
set(OCTOVUELCO_MINGW_TRIPLE x86_64-w64-mingw32ucrt)
set(CMAKE_C_COMPILER x86_64-w64-mingw32ucrt-gcc)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32ucrt-g++)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32ucrt-windres)
include(${CMAKE_CURRENT_LIST_DIR}/windows-cross.cmake)
