# Cross-build for 64-bit RISC-V Linux (Debian's riscv64).
set(OCTOVUELCO_TRIPLE riscv64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(OCTOVUELCO_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
