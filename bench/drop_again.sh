#!/usr/bin/env bash
# What dropping a file again costs, under Wine: the drop target started as
# Explorer starts it on a file of N MiB (random bytes), first with no .hex
# beside it, then again over the dump it wrote, which it reads and checks
# before it writes the new one. Each run's time, and the second's beside
# the first. A wineserver of its own prefix is started first and kept for
# both, so that neither pays Wine's start.
#   bench/drop_again.sh [octovuelco-hex.exe] [MiB] [runs]
set -euo pipefail

exe=$(realpath "${1:-build/windows/octovuelco-hex.exe}")
mib=${2:-600}
runs=${3:-3}
dir=$(mktemp -d)
export WINEPREFIX="$dir/prefix" WINEDEBUG=-all LC_ALL=C.UTF-8
cleanup() {
  wineserver -k 2> /dev/null || :
  wineserver -w 2> /dev/null || :
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
mkdir "$WINEPREFIX"
wineserver -p < /dev/null > /dev/null 2>&1
wineboot -i < /dev/null > /dev/null 2>&1
head -c "${mib}M" /dev/urandom > "$dir/firmware.bin"
source=$(winepath -w "$dir/firmware.bin")

drop() {
  local start end
  start=$(date +%s.%N)
  wine "$exe" "$source" < /dev/null > /dev/null 2> "$dir/said" || {
    cat "$dir/said" >&2
    exit 1
  }
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
echo "octovuelco-hex.exe on $mib MiB ($(nproc) CPUs; $(wine --version)):"
for ((i = 1; i <= runs; i++)); do
  rm -f "$dir/firmware.hex"
  first=$(drop)
  second=$(drop)
  [ "$(stat -c %s "$dir/firmware.hex")" -eq $((10 + 3 * mib * 1048576)) ] || {
    echo "firmware.hex is not whole" >&2
    exit 1
  }
  printf 'run %d: first drop %.2f s, second (over its own dump) %.2f s, %.2f times the first\n' \
    "$i" "$first" "$second" "$(echo "$second / $first" | bc -l)"
done
