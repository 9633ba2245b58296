#!/bin/sh
# Builds and tests with the toolchains that people who build octovuelco from
# source use, each on the same tests:
#   clang     Debian 12's clang: the dev workflow, warnings as errors
#   aarch64   the plain release preset given the aarch64 compiler, as on an Arm
#             host; the executable dumps a file under qemu-aarch64
#   mingw     the plain release preset given the mingw-w64 compiler, as in
#             MSYS2, with the tests under Wine; every Windows compile must
#             carry -Wa,-muse-unaligned-vector-move
#   cpus      the x86-64 kernel each CPU gets, under qemu-x86_64 -cpu MODEL,
#             and the same bytes from each
#   trixie    Debian 13's GCC 14 and clang 19, in a chroot made with
#             debootstrap (about 1.5 GB): the dev workflow, the release build
#             and its glibc floor
# Debian 12's GCC is the one scripts/test.sh uses.
#   check-toolchains.sh [STEP...]      (all steps when none is named)
# Needs: scripts/setup.sh test, and root for trixie.
set -eu
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/toolchains

step() { printf '\n== %s\n' "$*"; }

# Configures the dev preset with the compiler CXX in build/toolchains/NAME,
# builds, and runs every test but the documents' examples, which test the
# documents, not the compiler, and run in the native dev workflow.
dev_workflow() {
  rm -rf "${out:?}/$1"
  CXX=$2 cmake --preset dev -B "$out/$1" > /dev/null
  cmake --build "$out/$1"
  ctest --test-dir "$out/$1" --output-on-failure --no-tests=error -E '^doc_examples$'
}

# Checks that an executable dumps a three-byte file exactly.
dumps_exactly() {
  checks/smoke.sh "$@" || exit 1
}

clang() {
  step "Debian 12, $(clang++ --version | head -n 1): dev workflow"
  dev_workflow clang clang++
}

aarch64() {
  step "release preset given $(aarch64-linux-gnu-g++ --version | head -n 1)"
  rm -rf "$out/aarch64"
  cmake --preset release -B "$out/aarch64" -DCMAKE_CXX_COMPILER=aarch64-linux-gnu-g++ > /dev/null
  cmake --build "$out/aarch64"
  dumps_exactly qemu-aarch64 -L /usr/aarch64-linux-gnu "$out/aarch64/octovuelco"
  checks/check-glibc-floor.sh "$out/aarch64/octovuelco"
}

mingw() {
  step "release preset given $(x86_64-w64-mingw32-g++-posix --version | head -n 1), tests under Wine"
  rm -rf "$out/mingw"
  cmake --preset release -B "$out/mingw" --toolchain "$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
    -DOCTOVUELCO_DEVELOPER_MODE=ON > /dev/null
  cmake --build "$out/mingw"
  ctest --test-dir "$out/mingw" --output-on-failure --no-tests=error
  commands=$out/mingw/compile_commands.json
  # C++ compiles only: resources have no vector moves.
  compiles=$(grep -c '"command": "[^ ]*g++' "$commands")
  unaligned=$(grep '"command": "[^ ]*g++' "$commands" | grep -c -- '-Wa,-muse-unaligned-vector-move' || :)
  if [ "$compiles" -eq 0 ] || [ "$unaligned" -ne "$compiles" ]; then
    echo "FAIL $unaligned of $compiles Windows C++ compiles carry -Wa,-muse-unaligned-vector-move"
    exit 1
  fi
  echo "ok   all $compiles Windows C++ compiles carry -Wa,-muse-unaligned-vector-move"
  # Installed by hand into a prefix, as in MSYS2: Linux's folders, not the zip's.
  rm -rf "$out/mingw-prefix"
  cmake --install "$out/mingw" --prefix "$out/mingw-prefix" > /dev/null
  for path in bin/octovuelco.exe bin/octovuelco-hex.exe share/doc/octovuelco/copyright \
    share/man/man1/octovuelco.1.gz share/man/es/man1/octovuelco.1.gz; do
    [ -s "$out/mingw-prefix/$path" ] || { echo "FAIL cmake --install --prefix gave no $path"; exit 1; }
  done
  if [ -e "$out/mingw-prefix/octovuelco.exe" ] || [ -e "$out/mingw-prefix/LEEME.txt" ]; then
    echo "FAIL cmake --install --prefix put the zip's files in the prefix itself"
    exit 1
  fi
  echo "ok   cmake --install --prefix of a build by hand: bin/, share/doc/octovuelco/, share/man/"
}

# qemu-user's own CPU models: which kernels each may run, and the text from
# the chosen one. qemu 7.2 emulates no AVX-512; the host shows that kernel
# where it has it.
cpus() {
  step "x86-64 kernels by CPU"
  cmake --preset dev > /dev/null
  cmake --build --preset dev
  head -c 1000000 /dev/urandom > "$out/random.bin"
  native=$(build/dev/octovuelco "$out/random.bin" | sha256sum)
  echo "     host: $(build/dev/tests/encode_test --gtest_filter='*EveryKernelMatchesScalar*' | grep 'kernels on')"
  for model in Nehalem:ssse3 Haswell:avx2; do
    kernels=$(qemu-x86_64 -cpu "${model%:*}" build/dev/tests/encode_test \
      --gtest_filter='*EveryKernelMatchesScalar*' 2> /dev/null | grep 'kernels on')
    case $kernels in
      *" ${model#*:}") echo "ok   ${model%:*}: $kernels" ;;
      *) echo "FAIL ${model%:*}: $kernels, want ${model#*:} last"; exit 1 ;;
    esac
    if [ "$(qemu-x86_64 -cpu "${model%:*}" build/dev/octovuelco "$out/random.bin" 2> /dev/null |
      sha256sum)" != "$native" ]; then
      echo "FAIL ${model%:*}: a text other than the host's"
      exit 1
    fi
    echo "ok   ${model%:*}: the same text as the host's"
  done
}

trixie() {
  chroot=${OCTOVUELCO_CHROOTS:-/var/tmp/octovuelco-chroots}/trixie
  step "Debian 13 (trixie) in $chroot"
  mkdir -p "$(dirname "$chroot")"
  checks/debian-chroot.sh make trixie "$chroot"
  # The working tree as it is, less what git ignores.
  rm -rf "$chroot/src"
  mkdir -p "$chroot/src"
  git ls-files -z --cached --others --exclude-standard | xargs -0 tar -cf - | tar -C "$chroot/src" -xf -
  checks/debian-chroot.sh run "$chroot" '
    set -e
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q > /dev/null
    apt-get install -y -q --no-install-recommends g++ clang cmake ninja-build \
      googletest libgtest-dev libbenchmark-dev strace iverilog verilator make > /dev/null
    cd /src && checks/check-toolchains.sh inside'
}

# Inside the chroot: each compiler the release has, dev workflow and release.
inside() {
  for cxx in g++ clang++; do
    # shellcheck source=/dev/null  # the system's own, read where it runs
    step "$(. /etc/os-release && echo "$PRETTY_NAME"), $($cxx --version | head -n 1): dev workflow"
    dev_workflow "dev-$cxx" "$cxx"
    # shellcheck source=/dev/null  # the system's own, read where it runs
    step "$(. /etc/os-release && echo "$PRETTY_NAME"), $($cxx --version | head -n 1): release"
    rm -rf "$out/release-$cxx"
    CXX=$cxx cmake --preset release -B "$out/release-$cxx" > /dev/null
    cmake --build "$out/release-$cxx"
    dumps_exactly "$out/release-$cxx/octovuelco"
    checks/check-glibc-floor.sh "$out/release-$cxx/octovuelco"
  done
}

mkdir -p "$out"
[ $# -gt 0 ] || set -- clang aarch64 mingw cpus trixie
for s in "$@"; do
  case $s in
    clang | aarch64 | mingw | cpus | trixie | inside) "$s" ;;
    *)
      echo "check-toolchains.sh: no step '$s' (clang, aarch64, mingw, cpus, trixie)" >&2
      exit 2
      ;;
  esac
done
echo
echo "ok   toolchains: $*"
