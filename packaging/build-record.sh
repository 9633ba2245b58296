#!/bin/sh
# Prints which toolchain this machine would make a release with: its Debian
# release and the exact version of each package that a release's bytes come
# from (compilers, binutils, C libraries, mingw-w64, clang and the WebAssembly
# headers, CMake and CPack's tools, mandoc, Python-Markdown, gzip, tar, git),
# found from the programs and files
# themselves.
# scripts/release.sh keeps it beside the release; check-release.sh compares.
#   build-record.sh [BUILDDIR...]
# The C++ compilers are those CMake found for the builds in BUILDDIR (with a
# toolchain file they are not in the cache); without any, those that CMake
# and the toolchain files pick on this machine.
set -eu

# The package that owns a file, with its version: "name (= version)".
owner() {
  case $1 in
    /*) path=$(readlink -f "$1") ;;
    *) path=$(readlink -f "$(command -v "$1")") ;;
  esac
  # Merged /usr: dpkg may know the file by its name outside /usr.
  pkg=$(dpkg-query -S "$path" 2> /dev/null || dpkg-query -S "${path#/usr}" 2> /dev/null || :)
  pkg=$(echo "$pkg" | sed -n '1s/: .*//p')
  [ -n "$pkg" ] || { echo "build-record.sh: no package owns $path" >&2; exit 1; }
  pkg=${pkg%%, *}
  echo "$pkg (= $(dpkg-query -W -f '${Version}' "$pkg"))"
}

# shellcheck source=/dev/null  # the system's own, read where it runs
. /etc/os-release
echo "Build-Origin: $NAME"
echo "Build-Release: $VERSION_ID ($VERSION_CODENAME), $(cat /etc/debian_version 2> /dev/null || echo "$VERSION_ID")"
echo "Build-Architecture: $(dpkg --print-architecture)"
echo "Build-Tools:"
if [ $# -gt 0 ]; then
  compilers=$(for dir; do
    sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$dir"/CMakeFiles/*/CMakeCXXCompiler.cmake
  done | sort -u)
else
  compilers="c++ aarch64-linux-gnu-g++ x86_64-w64-mingw32-g++-posix clang++"
fi
{
  owner cmake
  owner cpack
  owner ninja
  for cxx in $compilers; do
    owner "$cxx"
    case $("$cxx" --version) in
      *clang*)
        # The browser page's modules: clang, its WebAssembly linker, and the
        # headers of libc++ and wasi-libc.
        owner "$(dirname "$(readlink -f "$(command -v "$cxx")")")/wasm-ld"
        owner /usr/include/wasm32-wasi/c++/v1/cstring
        owner /usr/include/wasm32-wasi/string.h
        ;;
      *)
        owner "$("$cxx" -print-prog-name=cc1plus)"
        owner "$("$cxx" -print-file-name=libstdc++.a)"
        owner "$("$cxx" -print-libgcc-file-name)"
        ;;
    esac
  done
  owner x86_64-linux-gnu-ld
  owner /usr/include/stdio.h
  owner "$(g++ -print-file-name=libc.a)"
  owner aarch64-linux-gnu-ld
  owner "$(aarch64-linux-gnu-g++ -print-file-name=libc.a)"
  owner x86_64-w64-mingw32-ld
  owner x86_64-w64-mingw32-windres
  owner "$(x86_64-w64-mingw32-g++-posix -print-file-name=libmsvcrt.a)"
  # The arm64 package's Depends are computed against the arm64 C library.
  echo "libc6:arm64 (= $(dpkg-query -W -f '${Version}' libc6:arm64))"
  owner dpkg-shlibdeps
  owner dpkg-deb
  owner file
  owner mandoc
  owner /usr/lib/python3/dist-packages/markdown/__init__.py
  owner gzip
  owner tar
  owner git
} | sort -u | sed 's/^/ /'
