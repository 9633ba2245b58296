# Compiler and linker flags, chosen by what the compiler and the target take,
# so that one preset builds on every host and for every target. A flag a
# toolchain lacks is left out, and configure names the hardening the target
# should have had. Flags from the environment (CXXFLAGS, LDFLAGS) and from a
# toolchain file are kept, and a distribution's own optimisation, debug
# information and _FORTIFY_SOURCE are its to choose; but ours come after them
# on the command line, so where both say the opposite (-fno-PIE, -no-pie),
# the release's hardening wins.
include(CheckCXXSourceCompiles)
include(CheckCompilerFlag)
include(CheckLinkerFlag)
# The checks below say only what they decide, at the end.
set(CMAKE_REQUIRED_QUIET ON)

option(OCTOVUELCO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(OCTOVUELCO_STATIC "Link a static executable (static-pie where the toolchain can)" OFF)
option(OCTOVUELCO_REPRODUCIBLE "Record no source path, so that release files are the same from any folder" OFF)

# True in var when a program still builds with the flags added to the
# caller's own, and the compiler and linker say nothing that they did not say
# without them: a warning the caller's flags cause (an unknown -Wno-..., a
# -Wformat-security without -Wformat) is theirs and says nothing of ours, but
# a flag that is refused, unused or ignored adds a line of its own. The lines
# are compared whole, so no word in them (a build path may say "unused")
# decides by itself. BASE goes to both builds; COMPILE to the compiler, LINK
# to the linker; SOURCE is the program, an empty main by default, only
# compiled with COMPILE_ONLY. Where the caller's flags alone do not build it,
# nothing can be judged: var is false and ${var}_UNJUDGED true.
function(octovuelco_flags_work var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "COMPILE_ONLY" "SOURCE" "BASE;COMPILE;LINK")
  if(DEFINED ${var})
    return()
  endif()
  if(NOT arg_SOURCE)
    # Ending in a line feed, or clang's -Wnewline-eof would warn of the probe.
    set(arg_SOURCE "int main() { return 0; }\n")
  endif()
  if(arg_COMPILE_ONLY)
    set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  endif()
  string(SHA1 key "${arg_BASE}|${arg_SOURCE}|${CMAKE_TRY_COMPILE_TARGET_TYPE}")
  get_property(known GLOBAL PROPERTY octovuelco_said_${key} SET)
  if(NOT known)
    octovuelco_diagnostics(ok said "${arg_SOURCE}" COMPILE ${arg_BASE})
    set_property(GLOBAL PROPERTY octovuelco_built_${key} "${ok}")
    set_property(GLOBAL PROPERTY octovuelco_said_${key} "${said}")
  endif()
  get_property(baseline_built GLOBAL PROPERTY octovuelco_built_${key})
  get_property(baseline GLOBAL PROPERTY octovuelco_said_${key})
  set(${var}_UNJUDGED FALSE CACHE INTERNAL "Whether the caller's flags alone fail")
  if(NOT baseline_built)
    set(${var}_UNJUDGED TRUE CACHE INTERNAL "Whether the caller's flags alone fail")
    set(${var} FALSE CACHE INTERNAL "Whether the toolchain takes the flags")
    return()
  endif()
  octovuelco_diagnostics(ok said "${arg_SOURCE}" COMPILE ${arg_BASE} ${arg_COMPILE} LINK ${arg_LINK})
  foreach(line IN LISTS said)
    if(NOT line IN_LIST baseline)
      set(ok FALSE)
    endif()
  endforeach()
  set(${var} ${ok} CACHE INTERNAL "Whether the toolchain takes the flags")
endfunction()

# Builds source with the flags; ok is whether it built, said the lines of the
# compiler's and linker's warnings and errors, without the names that change
# from one try to the next. In the C locale, as CMake's own flag checks run:
# "warning:" is "aviso:" in Spanish and "Warnung:" in German.
function(octovuelco_diagnostics ok said source)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "COMPILE;LINK")
  set(locale_variables LC_ALL LC_MESSAGES LANG LANGUAGE)
  foreach(name IN LISTS locale_variables)
    set(saved_${name} "$ENV{${name}}")
    set(ENV{${name}} C)
  endforeach()
  # LANGUAGE overrides the others for GNU gettext's messages, except in C.
  set(ENV{LANGUAGE} "")
  try_compile(built SOURCE_FROM_CONTENT probe.cpp "${source}" NO_CACHE
              COMPILE_DEFINITIONS ${arg_COMPILE} LINK_OPTIONS ${arg_LINK} OUTPUT_VARIABLE log)
  foreach(name IN LISTS locale_variables)
    set(ENV{${name}} "${saved_${name}}")
  endforeach()
  # The build folder's name, which build tools echo on their command lines,
  # is the caller's: it may hold any word, "warning: " too.
  string(REPLACE "${CMAKE_BINARY_DIR}" "" log "${log}")
  string(REGEX REPLACE "TryCompile-[0-9A-Za-z]+|cmTC_[0-9a-f]+" "" log "${log}")
  # A list's separator, and the brackets that would keep it from splitting.
  string(REPLACE ";" "," log "${log}")
  string(REPLACE "[" "(" log "${log}")
  string(REPLACE "]" ")" log "${log}")
  string(REPLACE "\n" ";" lines "${log}")
  set(found "")
  foreach(line IN LISTS lines)
    if(line MATCHES "([Ww]arning|[Ee]rror): ")
      list(APPEND found "${line}")
    endif()
  endforeach()
  set(${ok} ${built} PARENT_SCOPE)
  set(${said} "${found}" PARENT_SCOPE)
endfunction()

# What a link with the caller's flags and the flags given makes, read from the
# executable itself rather than guessed from how the caller's flags are spelt
# (-static, --static, -Wl,-Bstatic, -static-pie, a toolchain file's): var is
# "fixed" for an ELF executable at a fixed address (type EXEC), "static-pie"
# for a position-independent one with no interpreter, "pie" for one with an
# interpreter, and "unknown" where nothing links or the file is not ELF.
function(octovuelco_linked_kind var)
  set(CMAKE_TRY_COMPILE_TARGET_TYPE EXECUTABLE)
  set(flags ${ARGN})
  set(probe "${CMAKE_BINARY_DIR}/CMakeFiles/octovuelco-linked-kind")
  file(REMOVE "${probe}")
  try_compile(built SOURCE_FROM_CONTENT probe.cpp "int main() { return 0; }\n" NO_CACHE
              COMPILE_DEFINITIONS ${flags} LINK_OPTIONS ${flags} COPY_FILE "${probe}")
  set(kind unknown)
  if(built AND EXISTS "${probe}")
    file(READ "${probe}" ident LIMIT 6 HEX)
    if(ident MATCHES "^7f454c46(01|02)(01|02)$")
      set(bits ${CMAKE_MATCH_1})
      set(little ${CMAKE_MATCH_2})
      # Reads an unsigned field in the file's own byte order.
      macro(elf_field out offset size)
        file(READ "${probe}" hex OFFSET ${offset} LIMIT ${size} HEX)
        if(little STREQUAL "01")
          string(REGEX REPLACE "(..)" "\\1;" bytes "${hex}")
          list(REVERSE bytes)
          string(REPLACE ";" "" hex "${bytes}")
        endif()
        math(EXPR ${out} "0x0${hex}")
      endmacro()
      elf_field(type 16 2)
      if(bits STREQUAL "01")
        elf_field(phoff 28 4)
        elf_field(phentsize 42 2)
        elf_field(phnum 44 2)
      else()
        elf_field(phoff 32 8)
        elf_field(phentsize 54 2)
        elf_field(phnum 56 2)
      endif()
      set(interpreter FALSE)
      if(phnum GREATER 0)
        math(EXPR last "${phnum} - 1")
        foreach(i RANGE ${last})
          math(EXPR at "${phoff} + ${i} * ${phentsize}")
          elf_field(segment ${at} 4)
          if(segment EQUAL 3) # PT_INTERP
            set(interpreter TRUE)
          endif()
        endforeach()
      endif()
      if(type EQUAL 2) # ET_EXEC
        set(kind fixed)
      elseif(type EQUAL 3 AND interpreter) # ET_DYN
        set(kind pie)
      elseif(type EQUAL 3)
        set(kind static-pie)
      endif()
    endif()
  endif()
  file(REMOVE "${probe}")
  set(${var} ${kind} PARENT_SCOPE)
endfunction()

# Appends to list each flag that works on its own (octovuelco_flags_work).
# COMPILE flags must still build a program, compiled and linked with the flag
# (mingw's stack protector needs a library); LINK flags must still link one.
# A flag marked EXPECTED that is left out is named at the end of configure.
function(octovuelco_keep_working list kind)
  cmake_parse_arguments(PARSE_ARGV 2 arg "EXPECTED" "" "")
  set(kept ${${list}})
  set(missing ${OCTOVUELCO_MISSING_HARDENING})
  set(unjudged ${OCTOVUELCO_UNJUDGED_FLAGS})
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
    elseif(kind STREQUAL "COMPILE")
      octovuelco_flags_work(${var} COMPILE ${flag} LINK ${flag})
    else()
      octovuelco_flags_work(${var} LINK ${flag})
    endif()
    if(${var})
      list(APPEND kept ${flag})
    elseif(${var}_UNJUDGED)
      list(APPEND unjudged ${flag})
    elseif(arg_EXPECTED)
      list(APPEND missing ${flag})
    endif()
  endforeach()
  set(${list} ${kept} PARENT_SCOPE)
  set(OCTOVUELCO_MISSING_HARDENING ${missing} PARENT_SCOPE)
  set(OCTOVUELCO_UNJUDGED_FLAGS ${unjudged} PARENT_SCOPE)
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

include(${CMAKE_CURRENT_LIST_DIR}/warnings.cmake)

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
set(OCTOVUELCO_UNJUDGED_FLAGS "")
if(WIN32 AND NOT MSVC)
  # No runtime DLLs beside any executable, the tests' included.
  octovuelco_keep_working(static_runtime LINK -static)
  if(static_runtime)
    add_link_options(${static_runtime})
    # GCC's C++ library for mingw takes its threads from winpthread, which g++
    # links by itself and clang does not (MSYS2's CLANG64 has LLVM's library,
    # which needs none). The driver's -pthread puts it after the C++ library,
    # where GNU ld, which reads libraries in order, looks for it; a library
    # named by us would come before.
    set(CMAKE_REQUIRED_LINK_OPTIONS ${static_runtime})
    set(threads "#include <mutex>\nint main() { std::mutex m; m.lock(); m.unlock(); }")
    check_cxx_source_compiles("${threads}" OCTOVUELCO_STATIC_THREADS)
    if(NOT OCTOVUELCO_STATIC_THREADS)
      list(APPEND CMAKE_REQUIRED_LINK_OPTIONS -pthread)
      check_cxx_source_compiles("${threads}" OCTOVUELCO_STATIC_THREADS_PTHREAD)
      if(OCTOVUELCO_STATIC_THREADS_PTHREAD)
        add_link_options(-pthread)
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
    # Together or not at all: a PIE link of code not built for it fails where
    # the compiler does not default to PIE.
    octovuelco_flags_work(OCTOVUELCO_TAKES_PIE COMPILE -fPIE LINK -fPIE -pie)
    if(OCTOVUELCO_TAKES_PIE)
      octovuelco_linked_kind(with_pie -fPIE -pie)
      octovuelco_linked_kind(linked)
    endif()
    if(OCTOVUELCO_TAKES_PIE AND with_pie STREQUAL "fixed")
      # A static link by the caller's flags: after it -pie changes nothing,
      # the executable stays at a fixed address, and -static-pie cannot join.
      message(WARNING "The linker flags given (LDFLAGS, a toolchain file) make a static "
                      "executable at a fixed address: it will not be position-independent, and "
                      "-pie is left out. For a static PIE, leave the static flags out and "
                      "configure with -DOCTOVUELCO_STATIC=ON")
    elseif(OCTOVUELCO_TAKES_PIE AND linked STREQUAL "static-pie")
      # The caller's static PIE is position-independent already; a -pie after
      # it would make it dynamic again.
      list(APPEND OCTOVUELCO_CODEGEN_FLAGS -fPIE)
      message(STATUS "The linker flags given make a static PIE: kept, with no -pie after them")
    elseif(OCTOVUELCO_TAKES_PIE)
      list(APPEND OCTOVUELCO_CODEGEN_FLAGS -fPIE)
      list(APPEND OCTOVUELCO_LINK_FLAGS -pie)
    elseif(OCTOVUELCO_TAKES_PIE_UNJUDGED)
      list(APPEND OCTOVUELCO_UNJUDGED_FLAGS -fPIE -pie)
    else()
      list(APPEND OCTOVUELCO_MISSING_HARDENING -fPIE -pie)
    endif()
  endif()
  if(NOT WIN32 AND NOT APPLE)
    octovuelco_keep_working(OCTOVUELCO_LINK_FLAGS LINK EXPECTED LINKER:-z,relro LINKER:-z,now
                            LINKER:-z,noexecstack)
  endif()
endif()

# The C library's checks of buffer sizes, where it is glibc's. A caller's own
# choice (-D or -Wp,-D in CXXFLAGS, as Debian's and Fedora's flags have it)
# stands; otherwise 3 where compiler and library take it, else 2. A compiler
# may define it already (Ubuntu's do): set it, never redefine it. Ours goes to
# the Release configuration alone, so the caller's choice is looked for where
# that configuration takes flags from, whatever the build type or generator.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT MSVC
   AND NOT "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_RELEASE}" MATCHES "_FORTIFY_SOURCE")
  # glibc warns, in every file, when it treats 3 as 2. Compiled alone: a
  # caller's -fno-PIE would not link where PIE is the default, and ours is
  # not in yet.
  # The level is set in the probe itself, ahead of every header: on a command
  # line, try_compile would put a -D before the -U that clears the compiler's
  # own level, and the probe would test nothing.
  octovuelco_flags_work(
    OCTOVUELCO_FORTIFY_3 COMPILE_ONLY BASE -O2 COMPILE -DOCTOVUELCO_PROBE_FORTIFY_3
    SOURCE "#ifdef OCTOVUELCO_PROBE_FORTIFY_3\n#undef _FORTIFY_SOURCE\n#define _FORTIFY_SOURCE 3\n#endif\n#include <cstdio>\nint main() { return std::puts(\"\"); }\n")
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

if(OCTOVUELCO_UNJUDGED_FLAGS)
  list(JOIN OCTOVUELCO_UNJUDGED_FLAGS " " unjudged)
  message(WARNING "The compiler and linker flags given (CXXFLAGS, LDFLAGS, a toolchain file) do "
                  "not build a plain program by themselves, so the flags the release build "
                  "would add cannot be judged, and it goes without them: ${unjudged}")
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
