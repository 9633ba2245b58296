# Compiler and linker flags, chosen by what the compiler and the target take,
# so that one preset builds on every host and for every target. A flag a
# toolchain lacks is left out, and configure names the hardening the target
# should have had. Flags from the environment (CXXFLAGS, LDFLAGS) and from a
# toolchain file come on top, untouched: a distribution's own hardening,
# optimisation, debug information and _FORTIFY_SOURCE are its to choose.
include(CheckCXXSourceCompiles)
include(CheckCompilerFlag)
include(CheckLinkerFlag)
# The checks below say only what they decide, at the end.
set(CMAKE_REQUIRED_QUIET ON)

option(OCTOVUELCO_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
option(OCTOVUELCO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(OCTOVUELCO_STATIC "Link a static executable (static-pie where the toolchain can)" OFF)
option(OCTOVUELCO_REPRODUCIBLE "Record no source path, so that release files are the same from any folder" OFF)

# Linker warnings as errors, where the linker has the switch: GNU ld only
# warns about a -z keyword it does not know.
if(NOT MSVC AND NOT APPLE)
  set(CMAKE_REQUIRED_LINK_OPTIONS LINKER:--fatal-warnings)
  check_cxx_source_compiles("int main() { return 0; }" OCTOVUELCO_LINKER_FATAL_WARNINGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
endif()

# Appends to list each flag that works on its own, judged by the exit status
# of the compiler and the linker alone: no word of their output (where a build
# path or a caller's flag may say "unused") decides. Warnings count as errors,
# so a flag that the target ignores with a warning is not kept. COMPILE flags
# must still build a program, compiled and linked (mingw's stack protector
# needs a library); LINK flags must still link one. A flag marked EXPECTED
# that is left out is named at the end of configure.
function(octovuelco_keep_working list kind)
  cmake_parse_arguments(PARSE_ARGV 2 arg "EXPECTED" "" "")
  set(kept ${${list}})
  set(missing ${OCTOVUELCO_MISSING_HARDENING})
  foreach(flag IN LISTS arg_UNPARSED_ARGUMENTS)
    string(MAKE_C_IDENTIFIER "OCTOVUELCO_TAKES_${flag}" var)
    if(MSVC)
      # cl only warns (D9002) about an option it does not know; CMake's checks
      # know its words.
      if(kind STREQUAL "COMPILE")
        check_compiler_flag(CXX ${flag} ${var})
      else()
        check_linker_flag(CXX ${flag} ${var})
      endif()
    else()
      set(CMAKE_REQUIRED_DEFINITIONS "")
      set(CMAKE_REQUIRED_LINK_OPTIONS ${flag})
      if(kind STREQUAL "COMPILE")
        # Compile-only options: clang warns about them at the link step.
        set(CMAKE_REQUIRED_DEFINITIONS -Werror ${flag})
      endif()
      if(OCTOVUELCO_LINKER_FATAL_WARNINGS)
        list(APPEND CMAKE_REQUIRED_LINK_OPTIONS LINKER:--fatal-warnings)
      endif()
      check_cxx_source_compiles("int main() { return 0; }" ${var})
    endif()
    if(${var})
      list(APPEND kept ${flag})
    elseif(arg_EXPECTED)
      list(APPEND missing ${flag})
    endif()
  endforeach()
  set(${list} ${kept} PARENT_SCOPE)
  set(OCTOVUELCO_MISSING_HARDENING ${missing} PARENT_SCOPE)
endfunction()

# Each flag of list in the released configuration only, also under
# multi-configuration generators, where CMAKE_BUILD_TYPE is empty.
function(octovuelco_release_only list)
  set(wrapped "")
  foreach(flag IN LISTS ${list})
    string(REPLACE "," "$<COMMA>" flag "${flag}")
    list(APPEND wrapped "$<$<CONFIG:Release>:${flag}>")
  endforeach()
  set(${list} ${wrapped} PARENT_SCOPE)
endfunction()

# The target's processor family, as the compiler sees it: given a cross
# compiler without a toolchain file, CMake takes the host's.
function(octovuelco_target_is var macros)
  check_cxx_source_compiles("#if !(${macros})\n#error\n#endif\nint main() { return 0; }" ${var})
endfunction()
octovuelco_target_is(OCTOVUELCO_TARGET_X86 "defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)")
octovuelco_target_is(OCTOVUELCO_TARGET_ARM64 "defined(__aarch64__) || defined(_M_ARM64)")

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

if(OCTOVUELCO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined)
  add_link_options(-fsanitize=address,undefined)
  if(NOT MSVC)
    add_compile_options(-fno-sanitize-recover=all -fno-omit-frame-pointer)
  endif()
endif()

# Files past 2 GiB on 32-bit targets: the 64-bit offset calls (fopen64,
# fstat64). On a 64-bit target they are the same calls under other names.
if(NOT WIN32)
  add_compile_definitions(_FILE_OFFSET_BITS=64)
endif()

# GCC for Windows may spill a 256-bit register to a slot aligned to 16 bytes
# only (GCC bug 54412); with aligned moves there the AVX2 encoder would crash.
# Every compile, the tests' included, gets unaligned moves; without them the
# encoders that use 256-bit registers are left out.
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  octovuelco_keep_working(unaligned_moves COMPILE -Wa,-muse-unaligned-vector-move)
  if(unaligned_moves)
    add_compile_options(${unaligned_moves})
  else()
    add_compile_definitions(OCTOVUELCO_NO_WIDE_KERNELS)
    message(WARNING "This assembler lacks -muse-unaligned-vector-move (binutils 2.38 and "
                    "later have it): the AVX2 and AVX-512 encoders are left out")
  endif()
endif()

# Code generation flags go to the compiler and, for the libraries some need,
# to the linker; the others to one or the other.
set(OCTOVUELCO_CODEGEN_FLAGS "")
set(OCTOVUELCO_COMPILE_FLAGS "")
set(OCTOVUELCO_LINK_FLAGS "")
set(OCTOVUELCO_MISSING_HARDENING "")
if(WIN32 AND NOT MSVC)
  # No runtime DLLs beside any executable, the tests' included.
  octovuelco_keep_working(static_runtime LINK -static)
  if(static_runtime)
    add_link_options(${static_runtime})
    # GCC's C++ library for mingw takes its threads from winpthread, which g++
    # links by itself and clang does not (MSYS2's CLANG64 has LLVM's library,
    # which needs none).
    set(CMAKE_REQUIRED_LINK_OPTIONS ${static_runtime})
    set(threads "#include <mutex>\nint main() { std::mutex m; m.lock(); m.unlock(); }")
    check_cxx_source_compiles("${threads}" OCTOVUELCO_STATIC_THREADS)
    if(NOT OCTOVUELCO_STATIC_THREADS)
      set(CMAKE_REQUIRED_LIBRARIES winpthread)
      check_cxx_source_compiles("${threads}" OCTOVUELCO_STATIC_THREADS_WINPTHREAD)
      unset(CMAKE_REQUIRED_LIBRARIES)
      if(OCTOVUELCO_STATIC_THREADS_WINPTHREAD)
        link_libraries(winpthread)
      endif()
    endif()
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
  else()
    message(WARNING "This toolchain cannot link -static: the executables need its runtime DLLs")
  endif()
endif()

# A release is hardened as far as the toolchain and the target allow.
if(MSVC)
  octovuelco_keep_working(OCTOVUELCO_CODEGEN_FLAGS COMPILE EXPECTED /guard:cf)
  octovuelco_keep_working(OCTOVUELCO_LINK_FLAGS LINK EXPECTED /CETCOMPAT)
else()
  # ... as distributions harden theirs.
  set(codegen -fstack-protector-strong)
  if(OCTOVUELCO_TARGET_X86)
    list(APPEND codegen -fcf-protection)
  elseif(OCTOVUELCO_TARGET_ARM64)
    list(APPEND codegen -mbranch-protection=standard)
  endif()
  if(WIN32)
    # Windows probes its stacks itself; mingw's stack protector needs a
    # library that not every toolchain has.
    octovuelco_keep_working(OCTOVUELCO_CODEGEN_FLAGS COMPILE ${codegen})
  else()
    octovuelco_keep_working(OCTOVUELCO_CODEGEN_FLAGS COMPILE EXPECTED ${codegen}
                            -fstack-clash-protection)
  endif()

  if(WIN32)
    # ASLR, high-entropy ASLR and DEP; no link time in the header, so the
    # same source gives the same bytes.
    octovuelco_keep_working(
      OCTOVUELCO_LINK_FLAGS LINK EXPECTED LINKER:--dynamicbase LINKER:--high-entropy-va
      LINKER:--nxcompat LINKER:--no-insert-timestamp)
  elseif(NOT OCTOVUELCO_STATIC)
    octovuelco_keep_working(OCTOVUELCO_CODEGEN_FLAGS COMPILE EXPECTED -fPIE)
    octovuelco_keep_working(OCTOVUELCO_LINK_FLAGS LINK EXPECTED -pie)
  endif()
  if(NOT WIN32 AND NOT APPLE)
    octovuelco_keep_working(OCTOVUELCO_LINK_FLAGS LINK EXPECTED LINKER:-z,relro LINKER:-z,now
                            LINKER:-z,noexecstack)
  endif()
endif()

# The C library's checks of buffer sizes, where it is glibc's. A caller's own
# choice (-D or -Wp,-D in CXXFLAGS, as Debian's and Fedora's flags have it)
# stands; otherwise 3 where compiler and library take it, else 2. A compiler
# may define it already (Ubuntu's do): set it, never redefine it.
string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT MSVC
   AND NOT "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}" MATCHES "_FORTIFY_SOURCE")
  # glibc warns, in every file, when it treats 3 as 2.
  set(CMAKE_REQUIRED_DEFINITIONS -Werror -O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3)
  check_cxx_source_compiles("#include <cstdio>\nint main() { return std::puts(\"\"); }"
                            OCTOVUELCO_FORTIFY_3)
  unset(CMAKE_REQUIRED_DEFINITIONS)
  if(OCTOVUELCO_FORTIFY_3)
    list(APPEND OCTOVUELCO_COMPILE_FLAGS -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3)
  else()
    list(APPEND OCTOVUELCO_COMPILE_FLAGS -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  endif()
endif()

# The same bytes from any folder, and from any build: MSVC's links carry a
# time stamp otherwise.
if(MSVC)
  octovuelco_keep_working(OCTOVUELCO_COMPILE_FLAGS COMPILE /Brepro)
  octovuelco_keep_working(OCTOVUELCO_LINK_FLAGS LINK /Brepro)
elseif(OCTOVUELCO_REPRODUCIBLE)
  octovuelco_keep_working(OCTOVUELCO_COMPILE_FLAGS COMPILE -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
endif()

if(OCTOVUELCO_MISSING_HARDENING)
  list(JOIN OCTOVUELCO_MISSING_HARDENING " " missing)
  message(WARNING "This toolchain does not take hardening that ${CMAKE_SYSTEM_NAME} executables "
                  "for its processor should have, and the release build goes without it: "
                  "${missing}")
endif()
message(STATUS "octovuelco release compile flags: ${OCTOVUELCO_CODEGEN_FLAGS} ${OCTOVUELCO_COMPILE_FLAGS}")
message(STATUS "octovuelco release link flags: ${OCTOVUELCO_LINK_FLAGS}")
foreach(list IN ITEMS OCTOVUELCO_CODEGEN_FLAGS OCTOVUELCO_COMPILE_FLAGS OCTOVUELCO_LINK_FLAGS)
  octovuelco_release_only(${list})
endforeach()

# A static executable, when asked for, in every configuration, or nothing.
if(OCTOVUELCO_STATIC)
  octovuelco_keep_working(static_link LINK -static-pie)
  if(static_link)
    octovuelco_keep_working(OCTOVUELCO_CODEGEN_FLAGS COMPILE -fPIE)
  else()
    # Without static-pie, a static executable cannot be position-independent.
    octovuelco_keep_working(static_link LINK -static)
  endif()
  if(NOT static_link)
    message(FATAL_ERROR "This toolchain cannot link a static executable (-static-pie, -static)")
  endif()
  list(APPEND OCTOVUELCO_LINK_FLAGS ${static_link})
endif()

# Libraries only when something is used from them, in every build.
if(NOT MSVC AND NOT WIN32 AND NOT APPLE)
  octovuelco_keep_working(OCTOVUELCO_LINK_FLAGS LINK LINKER:--as-needed)
endif()

# What the product's own code is compiled with.
set(OCTOVUELCO_PRODUCT_FLAGS ${OCTOVUELCO_WARNINGS} ${OCTOVUELCO_NO_RUNTIME}
                             ${OCTOVUELCO_COMPILE_FLAGS} ${OCTOVUELCO_CODEGEN_FLAGS})

unset(CMAKE_REQUIRED_QUIET)
