#!/bin/sh
# The smoke test of a built, packaged or installed command, one for every
# check: it dumps a file of the three bytes 0x00, 0x1A and 0xFF and must write
# exactly their text, with status 0.
#   smoke.sh [RUNNER...] EXE     (a RUNNER such as qemu-aarch64 -L /usr/aarch64-linux-gnu)
set -u
[ $# -gt 0 ] || { echo "usage: smoke.sh [RUNNER...] EXE" >&2; exit 2; }
file=$(mktemp)
trap 'rm -f "$file"' EXIT
trap 'exit 1' INT TERM HUP  # stopped from outside: the same clean-up
printf '\000\032\377' > "$file"
got=$("$@" "$file")
status=$?
want='@00000000 00 1A FF '
if [ "$status" -ne 0 ] || [ "$got" != "$want" ]; then
  echo "FAIL $*: wrote '$got' with status $status, where '$want' with status 0 is wanted"
  exit 1
fi
echo "ok   $* writes the exact text of three bytes"
