# Cross-build for 32-bit Arm Linux with hardware floating point (Debian's armhf).
set(OCTOVUELCO_TRIPLE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(OCTOVUELCO_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
