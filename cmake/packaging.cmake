# Packages: a .deb on Linux, a zip on Windows. Every file name carries the
# version from project().

set(CPACK_PACKAGE_NAME octovuelco)
set(CPACK_PACKAGE_VENDOR "${OCTOVUELCO_VENDOR}")
# Debian wants a maintainer's address whatever it is; a Homepage field only
# where there is a home.
set(CPACK_PACKAGE_CONTACT "${OCTOVUELCO_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${OCTOVUELCO_SUMMARY}")
if(OCTOVUELCO_HOME_KNOWN)
  set(CPACK_PACKAGE_HOMEPAGE_URL "${OCTOVUELCO_HOMEPAGE}")
endif()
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
  set(debian_arch_of_aarch64 arm64)
  set(debian_arch_of_x86_64 amd64)
  set(debian_arch_of_armv7l armhf)
  set(debian_arch_of_i686 i386)
  set(debian_arch_of_riscv64 riscv64)
  set(debian_arch_of_ppc64le ppc64el)
  set(debian_arch_of_s390x s390x)
  if(CMAKE_CROSSCOMPILING AND NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${debian_arch_of_${CMAKE_SYSTEM_PROCESSOR}})
    if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
      # Building is fine; only a .deb needs the name, and cpack asks for it.
      set(CPACK_OCTOVUELCO_UNKNOWN_ARCH ${CMAKE_SYSTEM_PROCESSOR})
      message(WARNING "No Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}: to make a "
                      ".deb, set CPACK_DEBIAN_PACKAGE_ARCHITECTURE")
    endif()
  endif()
endif()
include(CPack)
