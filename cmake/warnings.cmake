# The warnings, and the flags of a program that throws nothing and needs no
# C++ runtime library, in the compiler's spelling: the command's build
# (flags.cmake) and the browser page's modules (web/) both take them.
option(OCTOVUELCO_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

# MSVC and clang-cl both take MSVC's spellings.
if(MSVC)
  set(OCTOVUELCO_WARNINGS /W4)
  set(werror /WX)
  # The product throws nothing and needs no C++ runtime library: without one
  # it starts as fast as cat and takes no more memory. CMake's default /EHsc
  # goes, or cl would warn that /EHs-c- overrides it (D9025).
  string(REGEX REPLACE "/EH[a-z]*" "" CMAKE_CXX_FLAGS "${CMAKE_CXX_FLAGS}")
  set(OCTOVUELCO_NO_RUNTIME /GR- /EHs-c- /D_HAS_EXCEPTIONS=0)
  # The C runtime linked in, as the mingw executable has it: nothing to
  # install beside it.
  if(NOT DEFINED CMAKE_MSVC_RUNTIME_LIBRARY)
    set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  endif()
else()
  set(OCTOVUELCO_WARNINGS -Wall -Wextra -Wpedantic -Wconversion -Wshadow)
  set(werror -Werror)
  set(OCTOVUELCO_NO_RUNTIME -fno-exceptions -fno-rtti)
endif()
if(OCTOVUELCO_WARNINGS_AS_ERRORS)
  list(APPEND OCTOVUELCO_WARNINGS ${werror})
endif()
