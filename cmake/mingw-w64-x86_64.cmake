# Cross-build for 64-bit Windows with Debian's mingw-w64; tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A prefix of the build's own, silent; the test fixtures use the same. Wine
# turns Windows names into Unix ones through the locale's character set, which
# the POSIX locale lacks for any name outside ASCII: C.UTF-8 is always there.
set(OCTOVUELCO_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(OCTOVUELCO_WINE_ENV env LC_ALL=C.UTF-8 WINEPREFIX=${OCTOVUELCO_WINE_PREFIX} WINEDEBUG=-all)
set(CMAKE_CROSSCOMPILING_EMULATOR ${OCTOVUELCO_WINE_ENV} wine)
