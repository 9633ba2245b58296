# Cross-build for 64-bit Windows with a mingw-w64 toolchain; tests run under
# Wine. Included by the toolchain files that name the compilers and set
# OCTOVUELCO_MINGW_TRIPLE, where the toolchain keeps its headers and libraries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_FIND_ROOT_PATH /usr/${OCTOVUELCO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A prefix of the build's own, silent; the test fixtures use the same. Wine
# turns Windows names into Unix ones through the locale's character set, which
# the POSIX locale lacks for any name outside ASCII: C.UTF-8 is always there.
set(OCTOVUELCO_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(OCTOVUELCO_WINE_ENV env LC_ALL=C.UTF-8 WINEPREFIX=${OCTOVUELCO_WINE_PREFIX} WINEDEBUG=-all)
# Wine's processes are Linux processes, the command's among them: a file-size
# limit bounds what a runaway test writes to a file, as on Linux (the same 64
# MiB as tests/process.hpp), where Windows itself has no such limit.
set(CMAKE_CROSSCOMPILING_EMULATOR ${OCTOVUELCO_WINE_ENV} prlimit --fsize=67108864 wine)
