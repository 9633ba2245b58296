#!/bin/sh
# Runs the README's two set-up commands, word for word, as a newcomer would:
# in a clone of this repository's last commit, on a bare Debian 12 made anew
# with debootstrap (plus git), as root, with an empty environment (no LANG).
# Takes about 10 minutes, most of it the test set-up's downloads.
#   check-readme.sh
# Needs root and debootstrap (scripts/setup.sh test).
set -eu
cd "$(dirname "$0")/.."
root=$PWD
chroot=$(mktemp -d /var/tmp/octovuelco-bare.XXXXXX)
# Never remove a tree that still has the machine's /dev mounted in it.
trap 'grep -q " $chroot/" /proc/mounts || rm -rf "$chroot" "$chroot.log"' EXIT
trap 'exit 1' INT TERM HUP  # stopped from outside: the same clean-up

# The commands of the first sh block under the heading "From source", comments
# left out, as the docs test reads the README's blocks.
commands=$(python3 tests/docs/blocks.py README.md sh "From source" | tr '\0' '\f' |
  sed '/\f/Q' | grep -v -e '^#' -e '^$')
[ "$(printf "%s\n" "$commands" | wc -l)" -eq 2 ] ||
  { echo "FAIL the README's block under \"From source\" has no two commands"; exit 1; }

echo "== a bare Debian 12 in $chroot"
checks/debian-chroot.sh make bookworm "$chroot"
checks/debian-chroot.sh run "$chroot" \
  'apt-get update -q > /dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q git > /dev/null'
git clone -q "$root" "$chroot/root/octovuelco"

failed=0
printf "%s\n" "$commands" | while IFS= read -r command; do
  echo
  printf "== %s\n" "$command"
  start=$(date +%s)
  if checks/debian-chroot.sh run "$chroot" "cd /root/octovuelco && $command"; then
    printf "ok   in %s s: %s\n" "$(($(date +%s) - start))" "$command"
  else
    printf "FAIL in %s s: %s\n" "$(($(date +%s) - start))" "$command"
    exit 1
  fi
done || failed=1
exit $failed
