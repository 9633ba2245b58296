# Compiler and linker flags, chosen by what the compiler and the target take,
# so that one preset builds on every host and for every target. A flag a
# toolchain lacks is left out, never an error. Flags from the environment
# (CXXFLAGS, LDFLAGS) and from a toolchain file come on top, untouched.
include(CheckCXXSourceCompiles)

option(OCTOVUELCO_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
option(OCTOVUELCO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(OCTOVUELCO_STATIC "Link a static executable (static-pie where the toolchain can)" OFF)

# Appends to list each flag that works on its own: COMPILE flags must still
# build a program, compiled and linked (a compile-only check would keep flags
# that need a library); LINK flags must still link one.
function(octovuelco_keep_working list kind)
  set(kept ${${list}})
  foreach(flag IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "OCTOVUELCO_HAS_${flag}" var)
    set(CMAKE_REQUIRED_QUIET ON)
    set(CMAKE_REQUIRED_LINK_OPTIONS ${flag})
    if(kind STREQUAL "COMPILE")
      set(CMAKE_REQUIRED_FLAGS ${flag})
    endif()
    check_cxx_source_compiles("int main() { return 0; }" ${var}
                              FAIL_REGEX "unused|unrecognized|unknown|not supported|ignored")
    if(${var})
      list(APPEND kept ${flag})
    endif()
  endforeach()
  set(${list} ${kept} PARENT_SCOPE)
endfunction()

# MSVC and clang-cl both take MSVC's spellings.
if(MSVC)
  set(OCTOVUELCO_WARNINGS /W4)
  set(werror /WX)
  # The product throws nothing and needs no C++ runtime library: without one
  # it starts as fast as cat and takes no more memory.
  set(OCTOVUELCO_NO_RUNTIME /GR- /EHs-c- /D_HAS_EXCEPTIONS=0)
else()
  set(OCTOVUELCO_WARNINGS -Wall -Wextra -Wpedantic -Wconversion -Wshadow)
  set(werror -Werror)
  set(OCTOVUELCO_NO_RUNTIME -fno-exceptions -fno-rtti)
endif()
if(OCTOVUELCO_WARNINGS_AS_ERRORS)
  list(APPEND OCTOVUELCO_WARNINGS ${werror})
endif()

if(OCTOVUELCO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined)
  add_link_options(-fsanitize=address,undefined)
  if(NOT MSVC)
    add_compile_options(-fno-sanitize-recover=all -fno-omit-frame-pointer)
  endif()
endif()

# GCC for Windows may spill a 256-bit register to a slot aligned to 16 bytes
# only (GCC bug 54412); with aligned moves there the AVX2 encoder would crash.
# Every compile, the tests' included, gets unaligned moves.
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  octovuelco_keep_working(unaligned_moves COMPILE -Wa,-muse-unaligned-vector-move)
  if(unaligned_moves)
    add_compile_options(${unaligned_moves})
  else()
    message(WARNING "This assembler lacks -muse-unaligned-vector-move (binutils 2.38 and "
                    "later have it): the AVX2 encoder may crash on Windows")
  endif()
endif()

# Code generation flags go to the compiler and, for the libraries some need,
# to the linker; the others to one or the other.
set(OCTOVUELCO_CODEGEN_FLAGS "")
set(OCTOVUELCO_COMPILE_FLAGS "")
set(OCTOVUELCO_LINK_FLAGS "")
if(WIN32 AND NOT MSVC)
  # No runtime DLLs beside any executable, the tests' included.
  add_link_options(-static)
endif()

if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  # Nothing to harden.
elseif(MSVC)
  # A release is hardened as far as the toolchain and the target allow.
  octovuelco_keep_working(OCTOVUELCO_CODEGEN_FLAGS COMPILE /guard:cf)
  octovuelco_keep_working(OCTOVUELCO_LINK_FLAGS LINK /CETCOMPAT)
else()
  # ... as distributions harden theirs, recording no build path.
  octovuelco_keep_working(
    OCTOVUELCO_CODEGEN_FLAGS COMPILE -fstack-protector-strong -fstack-clash-protection
    -fcf-protection -mbranch-protection=standard)
  octovuelco_keep_working(OCTOVUELCO_COMPILE_FLAGS COMPILE -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # A compiler may define it already (Ubuntu's do): set it, never redefine it.
    list(APPEND OCTOVUELCO_COMPILE_FLAGS -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3)
  endif()
  if(WIN32)
    # ASLR, high-entropy ASLR and DEP; no link time in the header, so the
    # same source gives the same bytes.
    octovuelco_keep_working(
      OCTOVUELCO_LINK_FLAGS LINK LINKER:--dynamicbase LINKER:--high-entropy-va LINKER:--nxcompat
      LINKER:--no-insert-timestamp)
  elseif(NOT OCTOVUELCO_STATIC)
    octovuelco_keep_working(OCTOVUELCO_CODEGEN_FLAGS COMPILE -fPIE)
    octovuelco_keep_working(OCTOVUELCO_LINK_FLAGS LINK -pie)
  else()
    octovuelco_keep_working(static_pie LINK -static-pie)
    if(static_pie)
      octovuelco_keep_working(OCTOVUELCO_CODEGEN_FLAGS COMPILE -fPIE)
      list(APPEND OCTOVUELCO_LINK_FLAGS -static-pie)
    else()
      # Without static-pie, a static executable cannot be position-independent.
      list(APPEND OCTOVUELCO_LINK_FLAGS -static)
    endif()
  endif()
  if(NOT WIN32)
    octovuelco_keep_working(OCTOVUELCO_LINK_FLAGS LINK LINKER:-z,relro LINKER:-z,now
                            LINKER:-z,noexecstack)
  endif()
  # Stripped at link time, so the build tree holds what ships.
  octovuelco_keep_working(OCTOVUELCO_LINK_FLAGS LINK -s)
endif()

# Libraries only when something is used from them, in every build.
if(NOT MSVC AND NOT WIN32 AND NOT APPLE)
  octovuelco_keep_working(OCTOVUELCO_LINK_FLAGS LINK LINKER:--as-needed)
endif()

# What the product's own code is compiled with.
set(OCTOVUELCO_PRODUCT_FLAGS ${OCTOVUELCO_WARNINGS} ${OCTOVUELCO_NO_RUNTIME}
                             ${OCTOVUELCO_COMPILE_FLAGS} ${OCTOVUELCO_CODEGEN_FLAGS})

message(STATUS "octovuelco compile flags: ${OCTOVUELCO_CODEGEN_FLAGS} ${OCTOVUELCO_COMPILE_FLAGS}")
message(STATUS "octovuelco link flags: ${OCTOVUELCO_LINK_FLAGS}")
