# Cross-build for 32-bit x86 Linux (Debian's i386).
set(OCTOVUELCO_TRIPLE i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(OCTOVUELCO_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
