#!/usr/bin/env bash
# Times the whole command against the usual tools on a random file already in
# the page cache, to /dev/null and through a pipe, and prints the ratios; then
# peak memory for an empty and a large file. Needs hyperfine, xxd and GNU time.
#   bench/compare.sh [octovuelco] [MiB]
set -euo pipefail

exe=$(realpath "${1:-build/release/octovuelco}")
mib=${2:-256}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
head -c "${mib}M" /dev/urandom > data.bin
printf 'hello' > five.bin
: > empty.bin
cat data.bin > /dev/null

# compare TITLE BASELINE-LABEL CMD... : times each command, prints each mean
# and its ratio to the first command (octovuelco).
compare() {
  local title=$1; shift
  hyperfine --warmup 3 --runs "${RUNS:-20}" --style none --export-csv times.csv "$@" > /dev/null
  echo "## $title"
  awk -F, 'NR == 1 { next }
           NR == 2 { base = $2 }
           { printf "  %-55s %9.2f ms  %6.2fx octovuelco\n", $1, $2 * 1000, $2 / base }' times.csv
}

compare "$mib MiB to /dev/null" -N --output=null \
  "$exe data.bin" "cat data.bin" "basenc --base16 -w0 data.bin"
# The slow tools take seconds a run: fewer runs.
RUNS=3 compare "$mib MiB to /dev/null, slow tools" -N --output=null \
  "$exe data.bin" "xxd -p data.bin" "od -An -tx1 -v data.bin"
# The text itself, to move the same amount through a pipe with cat.
"$exe" data.bin > text.bin
compare "$mib MiB through a pipe" \
  "$exe data.bin | cat >/dev/null" "cat text.bin | cat >/dev/null" \
  "cat data.bin | cat >/dev/null" "basenc --base16 -w0 data.bin | cat >/dev/null"
RUNS=200 compare "5-byte file (start-up)" -N --output=null "$exe five.bin" "cat five.bin"

echo "## peak memory (max RSS, KiB)"
for f in empty.bin data.bin; do
  for cmd in "$exe" cat; do
    printf '  %-55s %6s\n' "$(basename "$cmd") $f" \
      "$(/usr/bin/time -f %M "$cmd" "$f" 2>&1 >/dev/null)"
  done
done
