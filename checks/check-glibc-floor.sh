#!/bin/sh
# Checks that a dynamic Linux executable needs no glibc newer than FLOOR
# (2.34, what the README promises: Debian 12, Ubuntu 22.04, RHEL 9). It reads
# every version the executable needs (readelf -V): those its symbols are bound
# to, and those that stand for a feature of the loader, such as
# GLIBC_ABI_DT_RELR (packed relative relocations, -z pack-relative-relocs).
#   check-glibc-floor.sh EXECUTABLE [FLOOR]
set -eu
exe=${1:?usage: check-glibc-floor.sh EXECUTABLE [FLOOR]}
floor=${2:-2.34}
names=$(readelf -W -V "$exe" | sed -n 's/.*Name: \(GLIBC_[A-Za-z0-9_.]*\).*/\1/p' | sort -u)
if [ -z "$names" ]; then
  echo "FAIL $exe needs no glibc at all: is it dynamic?"
  exit 1
fi
# Each name as the glibc release that brought it.
releases=""
for name in $names; do
  case $name in
    GLIBC_[0-9]*) release=${name#GLIBC_} ;;
    GLIBC_ABI_DT_RELR) release=2.36 ;;
    *)
      echo "FAIL glibc floor: needs $name, which no release number stands for"
      exit 1
      ;;
  esac
  releases="$releases$release $name
"
done
newest=$(printf '%s' "$releases" | sort -V | tail -n 1)
release=${newest% *}
if [ "$(printf '%s\n%s\n' "$release" "$floor" | sort -V | tail -n 1)" = "$floor" ]; then
  echo "ok   glibc floor: needs ${newest#* } (glibc $release), at most $floor"
else
  echo "FAIL glibc floor: needs ${newest#* } (glibc $release), newer than $floor"
  exit 1
fi
