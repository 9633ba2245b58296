# Cross-build for 64-bit little-endian POWER Linux (Debian's ppc64el).
set(OCTOVUELCO_TRIPLE powerpc64le-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(OCTOVUELCO_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
