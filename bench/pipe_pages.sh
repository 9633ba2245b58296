#!/usr/bin/env bash
# What an unprivileged user's small dumps cost the pipes of that user: N dumps
# of a five-byte file into pipes that nobody reads yet, then the capacity of a
# new pipe made by another program of the same user. Linux charges pipe
# buffers to their user, and past fs.pipe-user-pages-soft gives every new pipe
# of that user two pages. Run as root; the dumps run as nobody.
#   bench/pipe_pages.sh [octovuelco] [N]
set -euo pipefail

exe=$(realpath "${1:-build/release/octovuelco}")
n=${2:-250}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
chmod 755 "$dir"
cp "$exe" "$dir/octovuelco"
printf 'hello' > "$dir/five.bin"
chmod 644 "$dir/five.bin"

echo "fs.pipe-user-pages-soft: $(cat /proc/sys/fs/pipe-user-pages-soft) pages"
cd "$dir"
# shellcheck disable=SC2016  # expanded by the inner bash, which runs as nobody
runuser -u nobody -- bash -c '
  new_pipe() { perl -e "pipe(R, W) or die; print fcntl(W, 1032, 0)"; }  # F_GETPIPE_SZ
  echo "a new pipe before: $(new_pipe) bytes"
  readers=()
  for ((i = 0; i < $1; i++)); do ./octovuelco five.bin | sleep 60 & readers+=($!); done
  sleep 3
  echo "a new pipe after $1 dumps into unread pipes: $(new_pipe) bytes"
  # Its own readers only ($! is the last of each pipeline), not every sleep of the user.
  kill "${readers[@]}" 2> /dev/null || :
' bash "$n"
