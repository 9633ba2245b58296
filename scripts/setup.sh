#!/bin/sh
# Installs the Debian packages that one way of working needs; each level holds
# the ones before it. Safe to run again.
#   build    build the command                       (about 300 MB on bare Debian)
#   package  also make the .deb                      (a few MB more)
#   release  also cross-build every release target  (about 1 GB more)
#   test     also run every test and release check   (about 3.2 GB more, Wine most of it;
#            PowerShell 7, about 70 MB, where the .NET SDK is, and
#            playwright-core and puppeteer-core from npm, about 70 MB, for the browser page)
set -eu

build="cmake ninja-build g++"
# dpkg-shlibdeps and file compute the package's Depends from the binary.
package="$build dpkg-dev file"
# arm64 Depends are computed against Debian's own arm64 C library (multiarch);
# mandoc renders the man pages into the Windows zip's texts; osslsigncode signs
# the Windows executable when given a certificate, with the PKCS#11 engine for
# a key in a token, and python3 puts the signed one back in the zip;
# python3-markdown renders the recipe guides as the zip's pages; clang, its
# WebAssembly linker and the headers of wasi-libc and libc++ build the
# browser page's modules (lld and libc++-dev-wasm32 are those of the
# release's own clang: 14 on Debian 12, 19 on Debian 13).
release="$package g++-aarch64-linux-gnu g++-mingw-w64-x86-64 libc6:arm64 mandoc osslsigncode
  libengine-pkcs11-openssl python3 python3-markdown clang lld wasi-libc libc++-dev-wasm32"
# The Windows build runs its tests under Wine, the aarch64 one under qemu-user;
# the documents' examples run through Icarus, Verilator, GHDL, Yosys, nextpnr
# and icebram, convert a RISC-V ELF with its objcopy, and have srec_cat read
# back the Quartus files they make; signing is checked with a SoftHSM2 token (opensc's pkcs11-tool
# makes its key);
# packagers' builds take Debian's other cross compilers and hardening-check;
# the channels' recipes are checked with python3-yaml, shellcheck and makepkg
# (which needs pacman, bsdtar and fakeroot beside it); the flag checks with
# an older GCC (which has no _FORTIFY_SOURCE=3) and with GCC and ld speaking
# Spanish and German (locales, and the messages of the release's GCC: below);
# every script is linted by shellcheck and pyflakes; the zip's guide pages are
# opened in headless Chromium, and the browser page in Chromium, Firefox ESR
# and WebKitGTK (its WebDriver and MiniBrowser, under an X server of the
# test's own, Xvfb, speaking the languages that the test compiles from the
# locales package), which Node.js drives (below).
test="$release googletest libgtest-dev libbenchmark-dev clang libclang-rt-dev clang-format
  wine wine64 qemu-user man-db unzip strace lintian faketime iverilog verilator tmux debootstrap
  yosys nextpnr-ice40 fpga-icestorm ghdl binutils-riscv64-unknown-elf srecord softhsm2 opensc
  g++-i686-linux-gnu g++-arm-linux-gnueabihf g++-s390x-linux-gnu g++-powerpc64le-linux-gnu
  g++-riscv64-linux-gnu python3 python3-yaml shellcheck makepkg pacman-package-manager
  libarchive-tools fakeroot locales python3-pyflakes chromium
  firefox-esr webkit2gtk-driver xvfb"
# Wanted for one program each: their recommendations would be most of the
# download (devscripts brings hardening-check, and recommends Debian's keyrings).
lean=""
# PowerShell 7's version, for the levels that want it.
powershell=""
# Whether to set up the browser tests: Node.js, and their drivers from npm.
browser=""

case "${1:-build}" in
  build) packages=$build ;;
  package) packages=$package ;;
  release) packages=$release ;;
  test) packages=$test lean=devscripts powershell=7.6.9 browser=yes ;;
  *) echo "usage: $0 [build|package|release|test]" >&2; exit 2 ;;
esac

# What the tests want by a version's name differs between Debian's releases:
# the messages of the release's own GCC (gcc-12 on Debian 12, gcc-14 on 13),
# and GCC 11, which only Debian 12 has (check-packagers.sh's flag check).
if [ "$packages" = "$test" ]; then
  # shellcheck source=/dev/null  # the system's own
  release_id=$(. /etc/os-release && echo "${ID:-}:${VERSION_ID:-}")
  case $release_id in
    debian:12) packages="$packages gcc-12-locales g++-11" ;;
    debian:13) packages="$packages gcc-14-locales" ;;
    *)
      echo "setup.sh: the test set-up knows Debian 12 and 13; this is $release_id (/etc/os-release)" >&2
      exit 1
      ;;
  esac
fi

# Two set-ups at once (two clones on one machine) would meet at apt's lock,
# and the second would stop: it waits for the first instead. flock holds the
# lock while this script runs again under it; -o keeps it from what the
# script starts, so that nothing left running can hold it.
if [ -z "${OCTOVUELCO_SETUP_LOCKED:-}" ] && command -v flock > /dev/null; then
  OCTOVUELCO_SETUP_LOCKED=1 exec flock -o "${TMPDIR:-/tmp}/octovuelco-setup-$(id -u).lock" \
    sh "$0" "$@"
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
case "$packages" in
  *:arm64*) $sudo dpkg --add-architecture arm64 ;;
esac
$sudo apt-get update -q
# shellcheck disable=SC2086
$sudo apt-get install -y -q $packages
# shellcheck disable=SC2086
[ -z "$lean" ] || $sudo apt-get install -y -q --no-install-recommends $lean

# The browser tests drive Chromium with playwright-core and Firefox with
# puppeteer-core, pinned by tests/browser/package-lock.json (neither downloads
# a browser of its own; WebKit's WebDriver needs no package). A
# machine that has Node.js already keeps it: Debian's npm would replace it.
if [ -n "$browser" ]; then
  command -v npm > /dev/null || $sudo apt-get install -y -q nodejs npm
  npm ci --prefix "$(dirname "$0")/../tests/browser" --no-audit --no-fund --loglevel=error
fi

# PowerShell 7 runs the documents' PowerShell recipes. It is a .NET global
# tool, for the user who runs the tests (~/.dotnet/tools), where the .NET SDK
# is; "update" installs it when it is missing.
if [ -n "$powershell" ]; then
  if command -v dotnet > /dev/null; then
    # The SDK leaves empty folders in TMPDIR: in a folder of this script's they go.
    tmp=$(mktemp -d)
    status=0
    TMPDIR=$tmp dotnet tool update --global PowerShell --version "$powershell" > /dev/null || status=$?
    rm -rf "$tmp"
    [ "$status" -eq 0 ] || exit "$status"
    # shellcheck disable=SC2016
    echo "setup.sh: PowerShell $("$HOME/.dotnet/tools/pwsh" -NoProfile -Command '$PSVersionTable.PSVersion.ToString()') in ~/.dotnet/tools"
  else
    echo "setup.sh: no .NET SDK (dotnet), so no PowerShell: the documents' PowerShell recipes will be named as not run"
  fi
fi
