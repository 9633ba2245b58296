# Packages: a .deb on Linux, a zip on Windows. Every file name carries the
# version from project().

set(CPACK_PACKAGE_NAME octovuelco)
set(CPACK_PACKAGE_VENDOR "${OCTOVUELCO_VENDOR}")
set(CPACK_PACKAGE_CONTACT "${OCTOVUELCO_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dump a file as hex text for Verilog \$readmemh memory images")
set(CPACK_PACKAGE_DESCRIPTION
    "octovuelco reads one file and writes it to standard output as a single line
of text: the address marker @00000000, then each byte as two upper-case
hexadecimal digits and a space.
.
That text is what hardware simulators such as Icarus Verilog and Verilator
read with \$readmemh to fill a ROM or RAM with firmware or test data.
.
It streams files of any size in constant memory, about as fast as cat reads
them, and reports every failure with a message and exit status 1.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Checks, at packaging time, that what the package needs can be computed.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack-checks.cmake)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME octovuelco-${PROJECT_VERSION}-windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Natively CPack asks dpkg; a cross build says what it built for.
  if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  elseif(CMAKE_CROSSCOMPILING)
    message(FATAL_ERROR "No Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
endif()
include(CPack)
