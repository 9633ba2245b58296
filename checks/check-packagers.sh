#!/bin/sh
# Builds octovuelco the way its packagers do, and checks that what ours has
# is kept: every hardening flag, debug information, files past 2 GiB, the
# same bytes on every architecture.
#   flags     the release preset keeps every flag the plain preset has in a
#             path with "unused" or "warning: " in it (Unix Makefiles,
#             CXXFLAGS=-Wno-unused-parameter), in Spanish, and under caller's
#             flags that warn by themselves or say -fno-PIE; a flag the
#             toolchain refuses (clang for riscv64: -fstack-clash-protection)
#             is left out and named; the compiler's and linker's words are
#             read alike in Spanish and German; g++-11 gets
#             _FORTIFY_SOURCE=2 and builds with no warning; caller's flags
#             that build nothing alone are named; a static link, however
#             spelt, is judged by the executable it makes; a
#             caller's _FORTIFY_SOURCE stands under Ninja Multi-Config; the
#             glibc floor check sees what -z pack-relative-relocs needs
#   debian    as debhelper builds: Unix Makefiles, verbose, the flags of
#             dpkg-buildflags (hardening=+all, CPPFLAGS in CXXFLAGS),
#             CMAKE_BUILD_TYPE=None, DESTDIR install; hardening-check, debug
#             information
#   fedora    Release with -g alone, then with RHEL's flags
#             (-Wp,-D_FORTIFY_SOURCE=2 ...) and -Werror: no warning,
#             hardening-check, debug information
#   arches    the release preset for Debian's i386, armhf, s390x, ppc64el and
#             riscv64 with Debian's cross compilers: the encoder tests under
#             qemu-user, 100 KB of random data dumped to the same bytes as on
#             x86-64, 64-bit file offsets, the glibc floor
#   msys2     MSYS2's UCRT64 and CLANG64 environments, as Debian 13 has them
#             (g++-mingw-w64-ucrt64; clang and lld for the same target; clang
#             with GNU ld), in a chroot made with debootstrap: the release
#             preset, and every test under Wine
#   check-packagers.sh [STEP...]      (all steps when none is named)
# Needs: scripts/setup.sh test, and root for msys2.
set -eu
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/packagers

step() { printf '\n== %s\n' "$*"; }
fail() {
  echo "FAIL $*"
  exit 1
}

# Builds DIR (then cmake --build's other arguments) with its output in
# DIR.build.log: Ninja prints the compiler's errors on standard output, so a
# failure brings the log's last lines with it.
build() {
  dir=$1
  shift
  cmake --build "$dir" "$@" > "$dir.build.log" 2>&1 ||
    fail "the build in $dir failed; the end of $dir.build.log:
$(tail -n 30 "$dir.build.log")"
}

# Each warning of a configure log, on one line.
warnings() {
  sed -n '/^CMake Warning/,/^Call Stack/{/^CMake Warning/d;/^Call Stack/d;p}' "$1" |
    tr -s ' \n' ' ' | sed 's/^ //;s/ $//'
}

# The flags configure says a release gets.
release_flags() { grep 'octovuelco release .* flags:' "$1"; }

# Fails where a configure log warns of hardening the toolchain refused.
fully_hardened() {
  ! grep -A3 'does not take hardening' "$@" || fail "configure says hardening is missing"
}

# hardening-check EXECUTABLE [OPTION...]. Debian 12's start files carry no
# CET note, so no executable linked here can show control-flow protection.
hardening() {
  exe=$1
  shift
  result=0
  hardening-check --nocfprotection "$@" "$exe" > "$out/hardening.log" || result=$?
  sed 's/^/     /' "$out/hardening.log"
  [ "$result" -eq 0 ] || fail "hardening-check $exe"
  echo "ok   hardening-check --nocfprotection $* $exe"
}

# With _FORTIFY_SOURCE=2 no call here has a buffer whose size the compiler
# knows, so there is nothing to fortify; 3 gives __read_chk and the like.
level_2="--nofortify"

# The debug sections of an executable, and the folder its sources are said
# to be in.
debug_info() {
  sections=$(readelf -SW "$1" | grep -o '\.debug_[a-z_]*' | tr '\n' ' ')
  [ -n "$sections" ] || fail "$1 has no debug information"
  dir=$(readelf --debug-dump=info "$1" 2> /dev/null | sed -n 's/.*DW_AT_comp_dir.*: //p' | head -n 1)
  echo "ok   debug information: $sections; sources in $dir"
}

# Configures the release preset into $out/NAME with the rest of the
# arguments, and checks that it keeps every flag of the plain preset's
# configure log REFERENCE, without a warning of missing hardening.
keeps_every_flag() {
  name=$1 reference=$2
  shift 2
  rm -rf "${out:?}/$name"
  "$@" > "$out/$name.log" 2>&1 || fail "$(tail -n 20 "$out/$name.log")"
  release_flags "$out/$name.log" | sed 's/^-- /     /'
  release_flags "$out/$name.log" | cmp -s - "$reference" ||
    fail "$name: the flags differ from the plain preset's: $(cat "$reference")"
  fully_hardened "$out/$name.log"
  echo "ok   every flag of the plain preset is kept"
}

flags() {
  rm -rf "$out/reference" "$out/reference-clang"
  cmake --preset release -B "$out/reference" > "$out/reference.log"
  release_flags "$out/reference.log" > "$out/reference.flags"
  CXX=clang++ cmake --preset release -B "$out/reference-clang" > "$out/reference-clang.log"
  release_flags "$out/reference-clang.log" > "$out/reference-clang.flags"
  fully_hardened "$out/reference.log" "$out/reference-clang.log"

  step "flags: a path with 'unused' in it, Unix Makefiles, CXXFLAGS=-Wno-unused-parameter"
  CXXFLAGS=-Wno-unused-parameter keeps_every_flag unused-dir "$out/reference.flags" \
    cmake --preset release -G "Unix Makefiles" -B "$out/unused-dir/build"
  build "$out/unused-dir/build" -- VERBOSE=1
  hardening "$out/unused-dir/build/octovuelco"

  # A warning that the caller's own flags cause says nothing of ours.
  step "flags: GCC, CXXFLAGS='-O2 -g -Wformat-security' (warns: ignored without -Wformat)"
  CXXFLAGS="-O2 -g -Wformat-security" keeps_every_flag format-security "$out/reference.flags" \
    cmake --preset release -B "$out/format-security"
  step "flags: clang, CXXFLAGS='-O2 -Wno-maybe-uninitialized' (warns: a GCC option)"
  CXX=clang++ CXXFLAGS="-O2 -Wno-maybe-uninitialized" keeps_every_flag gcc-option \
    "$out/reference-clang.flags" cmake --preset release -B "$out/gcc-option"

  # -fPIE and -pie go together: the caller's -fno-PIE still links as PIE.
  step "flags: CXXFLAGS=-fno-PIE"
  CXXFLAGS=-fno-PIE keeps_every_flag no-pie "$out/reference.flags" \
    cmake --preset release -B "$out/no-pie"
  build "$out/no-pie"
  hardening "$out/no-pie/octovuelco"

  # clang 14 has no stack clash protection for RISC-V, and says so.
  step "flags: clang for riscv64, which refuses -fstack-clash-protection"
  rm -rf "$out/clang-riscv64"
  printf '%s\n' 'set(CMAKE_SYSTEM_NAME Linux)' 'set(CMAKE_SYSTEM_PROCESSOR riscv64)' \
    'set(CMAKE_CXX_COMPILER clang++)' 'set(CMAKE_CXX_COMPILER_TARGET riscv64-linux-gnu)' \
    > "$out/clang-riscv64.cmake"
  cmake --preset release -B "$out/clang-riscv64" --toolchain "$out/clang-riscv64.cmake" \
    > "$out/clang-riscv64.log" 2>&1
  release_flags "$out/clang-riscv64.log" | sed 's/^-- /     /'
  ! release_flags "$out/clang-riscv64.log" | grep -q -- -fstack-clash-protection ||
    fail "a refused -fstack-clash-protection is kept"
  said=$(grep -A2 'does not take hardening' "$out/clang-riscv64.log" | tr -s ' \n' ' ')
  case $said in
    *-fstack-clash-protection*) echo "ok   left out, and configure says so: $said" ;;
    *) fail "configure does not say that -fstack-clash-protection is missing" ;;
  esac

  # Unix Makefiles echo the folder's name on every command line.
  step "flags: a build folder named with 'warning: ', Unix Makefiles"
  keeps_every_flag warning-dir "$out/reference.flags" \
    cmake --preset release -G "Unix Makefiles" -B "$out/warning: dir/build"

  # GCC 11 has no __builtin_dynamic_object_size, so glibc treats 3 as 2 and
  # warns of it in every file.
  step "flags: g++-11, with warnings as errors: _FORTIFY_SOURCE=2"
  rm -rf "$out/gcc-11"
  CXX=g++-11 cmake --preset release -B "$out/gcc-11" -DOCTOVUELCO_WARNINGS_AS_ERRORS=ON \
    > "$out/gcc-11.log" 2>&1 || fail "$(tail -n 20 "$out/gcc-11.log")"
  release_flags "$out/gcc-11.log" | sed 's/^-- /     /'
  release_flags "$out/gcc-11.log" | grep -q -- '-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2$' ||
    fail "g++-11 is not given _FORTIFY_SOURCE=2"
  build "$out/gcc-11"
  ! grep -q 'warning' "$out/gcc-11.build.log" || fail "warnings: $(grep 'warning' "$out/gcc-11.build.log")"
  echo "ok   built with no warning"
  hardening "$out/gcc-11/octovuelco" $level_2

  # The checks read the compiler's and linker's words in the C locale: in
  # Spanish, ld's "warning:" is "aviso:"; in German, GCC's is "Warnung:".
  step "flags: in Spanish and German, what the C locale refuses is refused"
  for locale in es_ES de_DE; do
    locale -a | grep -qx "$locale.utf8" || localedef -i "$locale" -f UTF-8 "$locale.UTF-8"
  done
  printf 'int main() { return 0; }\n' > "$out/probe.cpp"
  spanish="-u LANGUAGE LC_ALL=es_ES.UTF-8"
  german="-u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=de_DE.UTF-8"
  # shellcheck disable=SC2086
  env $spanish c++ "$out/probe.cpp" -o "$out/probe" -Wl,-z,bogus 2>&1 | grep -q 'ld: aviso: ' ||
    fail "ld does not speak Spanish here: the case would test nothing"
  # shellcheck disable=SC2086
  env $german c++ -c "$out/probe.cpp" -o "$out/probe.o" -Wformat-security 2>&1 | grep -q 'Warnung: ' ||
    fail "GCC does not speak German here: the case would test nothing"
  mkdir -p "$out/judge"
  # shellcheck disable=SC2016
  printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(judge CXX)' \
    "include($root/cmake/flags.cmake)" 'set(kept "")' \
    'octovuelco_keep_working(kept LINK LINKER:-z,bogus)' \
    'octovuelco_keep_working(kept COMPILE -Wformat-security -fstack-protector-strong)' \
    'message(STATUS "kept: ${kept}")' > "$out/judge/CMakeLists.txt"
  for env in LC_ALL=C "$spanish" "$german"; do
    rm -rf "$out/judge/build"
    # shellcheck disable=SC2086
    env $env cmake -S "$out/judge" -B "$out/judge/build" > "$out/judge.log" 2>&1 ||
      fail "$(tail -n 20 "$out/judge.log")"
    kept=$(sed -n 's/^-- kept: //p' "$out/judge.log")
    [ "$kept" = "-fstack-protector-strong" ] ||
      fail "$env: kept '$kept' of LINKER:-z,bogus -Wformat-security -fstack-protector-strong"
    echo "ok   $env: LINKER:-z,bogus and -Wformat-security refused, -fstack-protector-strong kept"
  done
  # shellcheck disable=SC2086
  keeps_every_flag spanish "$out/reference.flags" env $spanish cmake --preset release -B "$out/spanish"

  # Where the caller's flags alone fail to build a program, nothing can be
  # judged, and configure says so instead of blaming the toolchain.
  step "flags: the caller's flags alone do not build a program"
  printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(judge CXX)' \
    'string(APPEND CMAKE_CXX_FLAGS " -include no-such-header.h")' \
    "include($root/cmake/flags.cmake)" > "$out/judge/CMakeLists.txt"
  rm -rf "$out/judge/build"
  cmake -S "$out/judge" -B "$out/judge/build" > "$out/judge.log" 2>&1 || fail "$(tail -n 20 "$out/judge.log")"
  said=$(warnings "$out/judge.log" | grep 'cannot be judged')
  [ -n "$said" ] || fail "configure does not say that the flags cannot be judged: $(cat "$out/judge.log")"
  ! grep -q 'does not take hardening' "$out/judge.log" || fail "configure blames the toolchain"
  echo "ok   $said"

  # A static link is judged by the executable it makes, however it is spelt:
  # at a fixed address, it is said at configure and -pie is left out; a
  # static PIE is kept as it is; -Wl,-Bstatic with -static-libgcc and
  # -static-libstdc++ links GCC's and C++'s libraries in but still the C
  # library from libc.so.6, so the executable stays a dynamic PIE.
  for ldflags in -static --static "-Wl,-Bstatic -static-libgcc -static-libstdc++" -static-pie; do
    step "flags: LDFLAGS='$ldflags'"
    dir=$out/static$(printf '%s' "$ldflags" | tr -c 'a-zA-Z0-9' _)
    rm -rf "$dir"
    LDFLAGS=$ldflags cmake --preset release -B "$dir" > "$dir.log" 2>&1 || fail "$(tail -n 20 "$dir.log")"
    build "$dir" --target octovuelco
    said=$(warnings "$dir.log" | grep 'make a static executable' || :)
    kind=$(readelf -h "$dir/octovuelco" | sed -n 's/^ *Type: *\([A-Z]*\).*/\1/p')
    interpreter=$(readelf -l "$dir/octovuelco" | grep -c 'INTERP' || :)
    verdict=$(hardening-check "$dir/octovuelco" | sed -n 's/^ Position Independent Executable: //p')
    needs=$(readelf -d "$dir/octovuelco" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
    case "$ldflags:$kind:$interpreter" in
      -static:EXEC:0 | --static:EXEC:0)
        [ -n "$said" ] || fail "configure does not say that $ldflags makes the executable not PIE"
        ! release_flags "$dir.log" | sed 's/[ ;]/\n/g' | grep -qx -- -pie || fail "-pie is still given after $ldflags"
        ;;
      -Wl,*:DYN:1 | -static-pie:DYN:0)
        [ -z "$said" ] || fail "configure says of a PIE: $said"
        ;;
      *) fail "LDFLAGS='$ldflags' made an executable of type $kind with $interpreter interpreter segments" ;;
    esac
    echo "ok   type $kind, $interpreter interpreter, needs ${needs:-no library}; hardening-check: $verdict; configure: ${said:-nothing}"
  done

  # Ours goes to Release alone, so the caller's is looked for there too.
  step "flags: Ninja Multi-Config, CMAKE_CXX_FLAGS_RELEASE='-O2 -D_FORTIFY_SOURCE=2'"
  rm -rf "$out/multi-config"
  cmake -S . -B "$out/multi-config" -G "Ninja Multi-Config" \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -D_FORTIFY_SOURCE=2" > "$out/multi-config.log"
  release_flags "$out/multi-config.log" | sed 's/^-- /     /'
  build "$out/multi-config" --config Release --verbose
  fortify=$(grep -o -- '-D_FORTIFY_SOURCE=[0-9]' "$out/multi-config.build.log" | sort -u | tr '\n' ' ')
  [ "$fortify" = "-D_FORTIFY_SOURCE=2 " ] || fail "the Release build has $fortify"
  echo "ok   the caller's _FORTIFY_SOURCE=2 stands, alone, in the Release build"

  step "flags: the glibc floor of an executable linked with -z pack-relative-relocs"
  rm -rf "$out/relr"
  LDFLAGS=-Wl,-z,pack-relative-relocs cmake --preset release -B "$out/relr" > /dev/null
  build "$out/relr"
  if checks/check-glibc-floor.sh "$out/relr/octovuelco" > "$out/relr.log"; then
    fail "the floor check passed an executable that needs glibc 2.36: $(cat "$out/relr.log")"
  fi
  grep -q GLIBC_ABI_DT_RELR "$out/relr.log" || fail "$(cat "$out/relr.log")"
  echo "ok   refused as it should be: $(cat "$out/relr.log")"
}

debian() {
  step "debian: debhelper's way, with dpkg-buildflags and hardening=+all"
  rm -rf "$out/debian"
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    LDFLAGS=$(dpkg-buildflags --get LDFLAGS) \
    cmake -S . -B "$out/debian" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_VERBOSE_MAKEFILE=ON > /dev/null
  unset DEB_BUILD_MAINT_OPTIONS
  make -C "$out/debian" > "$out/debian-build.log" 2>&1 ||
    fail "the build in $out/debian failed; the end of $out/debian-build.log:
$(tail -n 30 "$out/debian-build.log")"
  ! grep -q 'warning:' "$out/debian-build.log" || fail "warnings: $(grep 'warning:' "$out/debian-build.log")"
  make -C "$out/debian" install DESTDIR="$out/debian/destdir" > /dev/null
  hardening "$out/debian/destdir/usr/bin/octovuelco" $level_2
  debug_info "$out/debian/destdir/usr/bin/octovuelco"
}

fedora() {
  for flags in "-g" \
    "-O2 -flto=auto -ffat-lto-objects -fexceptions -g -grecord-gcc-switches -pipe -Wall -Werror=format-security -Wp,-D_FORTIFY_SOURCE=2 -Wp,-D_GLIBCXX_ASSERTIONS -fstack-protector-strong -m64 -mtune=generic -fasynchronous-unwind-tables -fstack-clash-protection -fcf-protection -Werror"; do
    step "fedora: Release with CXXFLAGS=$flags"
    rm -rf "$out/fedora"
    CXXFLAGS=$flags cmake --preset release -B "$out/fedora" > /dev/null
    build "$out/fedora"
    ! grep -q 'warning:' "$out/fedora.build.log" || fail "warnings: $(grep 'warning:' "$out/fedora.build.log")"
    echo "ok   no warning"
    case $flags in
      *_FORTIFY_SOURCE=2*) hardening "$out/fedora/octovuelco" $level_2 ;;
      *) hardening "$out/fedora/octovuelco" ;;
    esac
    debug_info "$out/fedora/octovuelco"
  done
}

arches() {
  head -c 100000 /dev/urandom > "$out/random.bin"
  step "arches: x86-64, the reference"
  rm -rf "$out/x86_64"
  cmake --preset release -B "$out/x86_64" > /dev/null
  build "$out/x86_64"
  want=$("$out/x86_64/octovuelco" "$out/random.bin" | sha256sum | cut -c1-64)
  table="| x86_64 | little | $want |"
  for arch in i386:i686-linux-gnu armhf:arm-linux-gnueabihf s390x:s390x-linux-gnu \
    ppc64el:powerpc64le-linux-gnu riscv64:riscv64-linux-gnu; do
    name=${arch%%:*}
    triple=${arch#*:}
    step "arches: $name, $("$triple-g++" --version | head -n 1)"
    rm -rf "${out:?}/$name"
    cmake --preset release -B "$out/$name" --toolchain "$root/cmake/toolchains/$triple.cmake" \
      -DOCTOVUELCO_DEVELOPER_MODE=ON > "$out/$name.log"
    fully_hardened "$out/$name.log"
    build "$out/$name" --target octovuelco encode_test
    # Its status, not its summary: "0% tests passed, 1 tests failed" says "tests passed" too.
    ctest --test-dir "$out/$name" -R '^encode_test$' --output-on-failure --no-tests=error \
      > "$out/$name.test.log" 2>&1 ||
      fail "the encoder tests failed on $name under qemu-user; the end of $out/$name.test.log:
$(tail -n 40 "$out/$name.test.log")"
    grep 'tests passed' "$out/$name.test.log"
    qemu=$(sed -n 's/^set(OCTOVUELCO_QEMU \(.*\))$/\1/p' "cmake/toolchains/$triple.cmake")
    got=$($qemu -L "/usr/$triple" "$out/$name/octovuelco" "$out/random.bin" | sha256sum | cut -c1-64)
    [ "$got" = "$want" ] || fail "$name dumps to $got, x86-64 to $want"
    echo "ok   the same bytes as x86-64: $got"
    checks/check-large-files.sh "$out/$name/octovuelco"
    checks/check-glibc-floor.sh "$out/$name/octovuelco"
    endian=$(readelf -h "$out/$name/octovuelco" | sed -n 's/.*Data:.*, \([a-z]*\) endian/\1/p')
    table="$table
| $name | $endian | $got |"
  done
  printf '\n| architecture | byte order | sha256 of the dump of 100 KB |\n|---|---|---|\n%s\n' "$table"
}

msys2() {
  chroot=${OCTOVUELCO_CHROOTS:-/var/tmp/octovuelco-chroots}/trixie
  step "msys2: Debian 13 (trixie) in $chroot"
  mkdir -p "$(dirname "$chroot")"
  checks/debian-chroot.sh make trixie "$chroot"
  checks/debian-chroot.sh run "$chroot" '
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q > /dev/null
    apt-get install -y -q --no-install-recommends cmake ninja-build googletest \
      g++-mingw-w64-ucrt64 clang lld > /dev/null'
  # NAME:TOOLCHAIN[:CACHE-SETTING]. GNU ld, unlike lld, reads libraries in
  # order: clang with it shows where winpthread goes on the link line.
  for environment in ucrt64:mingw-w64-ucrt64 clang64:clang-mingw-ucrt64 \
    clang64-bfd:clang-mingw-ucrt64:-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=bfd; do
    name=${environment%%:*}
    toolchain=${environment#*:}
    setting=${toolchain#*:}
    [ "$setting" != "$toolchain" ] || setting=""
    toolchain=${toolchain%%:*}
    step "msys2: ${name}, the release preset with cmake/toolchains/$toolchain.cmake $setting; tests under Wine"
    rm -rf "${out:?}/$name"
    # Built inside, at the same path, and tested out here, where Wine is.
    rm -f "$out/$name.build.log"
    checks/debian-chroot.sh run --bind "$root" "$chroot" "
      cd '$root' && cmake --preset release -B '$out/$name' --toolchain cmake/toolchains/$toolchain.cmake $setting \
        -DOCTOVUELCO_DEVELOPER_MODE=ON > '$out/$name.log' && cmake --build '$out/$name' > '$out/$name.build.log' 2>&1" ||
      fail "the $name build failed; the end of its log:
$(tail -n 30 "$out/$name.build.log" 2> /dev/null || tail -n 30 "$out/$name.log")"
    fully_hardened "$out/$name.log"
    grep -E 'CXX compiler identification|octovuelco release' "$out/$name.log" | sed 's/^-- /     /'
    # sh has no pipefail: the tests' status is read before their summary is shown.
    ctest --test-dir "$out/$name" --output-on-failure --no-tests=error > "$out/$name.test.log" 2>&1 ||
      fail "the $name tests failed under Wine; the end of $out/$name.test.log:
$(tail -n 40 "$out/$name.test.log")"
    tail -n 3 "$out/$name.test.log"
  done
}

mkdir -p "$out"
[ $# -gt 0 ] || set -- flags debian fedora arches msys2
for s in "$@"; do
  case $s in
    flags | debian | fedora | arches | msys2) "$s" ;;
    *)
      echo "check-packagers.sh: no step '$s' (flags, debian, fedora, arches, msys2)" >&2
      exit 2
      ;;
  esac
done
echo
echo "ok   packagers: $*"
