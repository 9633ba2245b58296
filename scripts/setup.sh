#!/bin/sh
# Installs the Debian packages needed to build (setup.sh build) or to build and
# run every test (setup.sh test). Safe to run again.
set -eu

build="cmake ninja-build g++"
# The Windows build runs its tests under Wine, the aarch64 one under qemu-user.
test="$build googletest libgtest-dev libbenchmark-dev clang libclang-rt-dev clang-format
  g++-mingw-w64-x86-64 wine wine64 g++-aarch64-linux-gnu qemu-user
  mandoc man-db dpkg-dev file unzip strace"

case "${1:-build}" in
  build) packages=$build ;;
  test) packages=$test ;;
  *) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
# shellcheck disable=SC2086
$sudo apt-get install -y -q $packages
