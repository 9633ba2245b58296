# Cross-build for 64-bit Windows on the UCRT with clang and lld, as MSYS2's
# CLANG64 environment builds, on the headers and libraries of Debian 13's
# g++-mingw-w64-ucrt64. MSYS2's clang links with lld unasked; Debian's is told.
set(OCTOVUELCO_MINGW_TRIPLE x86_64-w64-mingw32ucrt)
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${OCTOVUELCO_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${OCTOVUELCO_MINGW_TRIPLE})
set(CMAKE_RC_COMPILER x86_64-w64-mingw32ucrt-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT -fuse-ld=lld)
include(${CMAKE_CURRENT_LIST_DIR}/windows-cross.cmake)
