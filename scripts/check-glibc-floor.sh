#!/bin/sh
# Checks that a dynamic Linux executable needs no glibc symbol version newer
# than FLOOR (2.34, what the README promises: Debian 12, Ubuntu 22.04, RHEL 9).
#   check-glibc-floor.sh EXECUTABLE [FLOOR]
set -eu
exe=${1:?usage: check-glibc-floor.sh EXECUTABLE [FLOOR]}
floor=${2:-2.34}
newest=$(readelf -W --dyn-syms "$exe" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n 1)
if [ -z "$newest" ]; then
  echo "FAIL $exe needs no glibc at all: is it dynamic?"
  exit 1
fi
if [ "$(printf '%s\n%s\n' "$newest" "$floor" | sort -V | tail -n 1)" = "$floor" ]; then
  echo "ok   glibc floor: needs GLIBC_$newest, at most $floor"
else
  echo "FAIL glibc floor: needs GLIBC_$newest, newer than $floor:"
  readelf -W --dyn-syms "$exe" | grep "GLIBC_$newest" | awk '{print "       " $8}'
  exit 1
fi
