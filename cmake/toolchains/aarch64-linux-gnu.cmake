# Cross-build for 64-bit Arm Linux (Debian's arm64).
set(OCTOVUELCO_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(OCTOVUELCO_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
