#!/bin/sh
# Installs the Debian packages needed to build (setup.sh build) or to build and
# run every test (setup.sh test). Safe to run again.
set -eu

build="cmake ninja-build g++"
test="$build googletest libgtest-dev libbenchmark-dev clang libclang-rt-dev clang-format"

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
$sudo apt-get install -y -q --no-install-recommends $packages
