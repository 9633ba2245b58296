# Cross-build for IBM Z Linux, big-endian (Debian's s390x).
set(OCTOVUELCO_TRIPLE s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(OCTOVUELCO_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
