#!/bin/sh
# The same-file guard compares the device as well as the inode: two files on
# two file systems may share an inode number and are still two files, while
# one file reached through a bind mount is still one. Made in a mount
# namespace of its own, with two fresh tmpfs, so it needs root (as in CI);
# elsewhere it says why and is skipped.
#   same_file_mounts.sh OCTOVUELCO
set -eu
exe=$(realpath "$1")
if ! unshare -m true 2> /dev/null; then
  echo "skipped: no mount namespace here (it needs root)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Stopped from outside (a harness's timeout, Ctrl+C): the same clean-up.
trap 'exit 1' INT TERM HUP
# shellcheck disable=SC2016  # expanded by the inner shell
unshare -m --propagation private sh -eu -c '
  exe=$1
  cd "$2"
  fail() { echo "FAIL $*"; exit 1; }
  mkdir one two bound
  # Small, so that a guard that let the file be dumped into itself stops at
  # a full disk in a moment.
  mount -t tmpfs -o size=1m one one
  mount -t tmpfs -o size=1m two two
  printf "AB" > one/in.bin
  printf "old " > two/out.hex
  set -- $(stat -c "%d %i" one/in.bin two/out.hex)
  [ "$1" != "$3" ] || fail "the two tmpfs share device $1"
  [ "$2" = "$4" ] || fail "no shared inode number to show: $2 and $4 (devices $1 and $3)"
  status=0
  timeout 10 "$exe" one/in.bin >> two/out.hex 2> err || status=$?
  [ "$status" = 0 ] && [ ! -s err ] || fail "inode $2 on devices $1 and $3 refused as one file: status $status, $(cat err)"
  [ "$(cat two/out.hex)" = "old @00000000 41 42 " ] || fail "two/out.hex holds: $(cat two/out.hex)"
  echo "ok   inode $2 on devices $1 and $3: two files, dumped"

  mount --bind one bound
  status=0
  timeout 10 "$exe" one/in.bin >> bound/in.bin 2> err || status=$?
  [ "$status" = 1 ] || fail "one file through a bind mount: status $status"
  [ "$(cat err)" = "ERROR: El fichero '\''one/in.bin'\'' es tambien la salida estandar" ] ||
    fail "one file through a bind mount: $(cat err)"
  [ "$(cat one/in.bin)" = AB ] || fail "the file changed: $(cat one/in.bin)"
  echo "ok   one file through a bind mount: refused, unchanged"
' sh "$exe" "$work"
