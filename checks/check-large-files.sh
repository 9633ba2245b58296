#!/bin/sh
# Checks that a Linux executable reaches files through the calls with 64-bit
# offsets (fopen64, fstat64, ...): on a 32-bit target the others fail with
# EOVERFLOW on a file of 2 GiB or more, and qemu-user on a 64-bit host hides
# that, so the calls the executable binds are what can show it.
#   check-large-files.sh EXECUTABLE
set -eu
exe=${1:?usage: check-large-files.sh EXECUTABLE}
# The name after UND: ppc64 puts a column of its own before it.
calls=$(readelf -W --dyn-syms "$exe" |
  awk '{ for (i = 1; i < NF; i++) if ($i == "UND") { sub(/@.*/, "", $(i + 1)); print $(i + 1) } }')
echo "$calls" | grep -qxE 'fopen(64)?' || { echo "FAIL large files: $exe opens no file with fopen"; exit 1; }
short=$(echo "$calls" | grep -xE 'creat|fcntl|fgetpos|fopen|freopen|fseeko|fsetpos|fstat|fstatat|fstatfs|ftello|ftruncate|lseek|lstat|mmap|open|openat|pread|pwrite|readdir|sendfile|stat|statfs|tmpfile|truncate|__fxstat|__fxstatat|__lxstat|__xstat' || :)
if [ -n "$short" ]; then
  echo "FAIL large files: $exe calls $(echo "$short" | tr '\n' ' ')with 32-bit offsets"
  exit 1
fi
echo "ok   large files: $(echo "$calls" | grep '64$' | tr '\n' ' ')"
