# Read by cpack before each package is made.

if(CPACK_GENERATOR STREQUAL "DEB")
  # Without these CPack would quietly make a package with no Depends at all.
  find_program(shlibdeps dpkg-shlibdeps)
  find_program(file_utility file)
  if(NOT shlibdeps OR NOT file_utility)
    message(FATAL_ERROR
      "A Debian package's Depends are computed from the binary by dpkg-shlibdeps "
      "(package dpkg-dev) and file (package file), and one of them is missing. "
      "Install them with: scripts/setup.sh package")
  endif()
  if(CPACK_OCTOVUELCO_UNKNOWN_ARCH)
    message(FATAL_ERROR "No Debian architecture known for ${CPACK_OCTOVUELCO_UNKNOWN_ARCH}: "
                        "configure again with -DCPACK_DEBIAN_PACKAGE_ARCHITECTURE=NAME")
  endif()
  # A cross-built binary's libraries are looked up for its own architecture,
  # among those registered through multiarch (libc6:arm64 and the like).
  if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
  endif()
endif()

if(CPACK_GENERATOR STREQUAL "ZIP" AND CPACK_OCTOVUELCO_NO_TEXTS)
  message(FATAL_ERROR "The Windows zip's texts are rendered by mandoc and sh, and its guides' "
                      "pages by Python-Markdown (python3-markdown), which were not all found "
                      "when this build was configured. Install them with: "
                      "scripts/setup.sh release, then configure again")
endif()
