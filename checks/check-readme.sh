#!/bin/sh
# Runs the README's two set-up commands, word for word, as a newcomer would:
# in a clone of this repository's last commit, on a bare Debian (plus git),
# as root, with an empty environment (no LANG). Between them, the README's
# command for the Windows zip, whose zip must hold the browser page and what
# its texts list. Each release in a copy of a bare one that debian-chroot.sh
# keeps, gone when the check ends. About 8 minutes a release on two cores,
# most of it the test set-up and the tests.
#   check-readme.sh [SUITE...]      (bookworm and trixie when none is named:
#                                    Debian 12 and 13)
# Needs root and debootstrap (scripts/setup.sh test).
set -eu
cd "$(dirname "$0")/.."
root=$PWD
[ $# -gt 0 ] || set -- bookworm trixie
chroot=""
# Never remove a tree that still has the machine's /dev mounted in it.
trap '[ -z "$chroot" ] || grep -q " $chroot/" /proc/mounts || rm -rf "$chroot"' EXIT
trap 'exit 1' INT TERM HUP  # stopped from outside: the same clean-up

# The README's sh blocks under the heading "From source", comments left out,
# as the docs test reads them: the first holds the two set-up commands, and
# the one that ends in cpack makes the zip.
blocks=$(python3 tests/docs/blocks.py README.md sh "From source" | tr '\0' '\f')
commands=$(printf "%s\n" "$blocks" | sed '/\f/Q' | grep -v -e '^#' -e '^$')
[ "$(printf "%s\n" "$commands" | wc -l)" -eq 2 ] ||
  { echo "FAIL the README's block under \"From source\" has no two commands"; exit 1; }
zip_command=$(printf "%s\n" "$blocks" | tr -d '\f' | grep 'cpack --preset windows-release$')
[ "$(printf "%s\n" "$zip_command" | wc -l)" -eq 1 ] ||
  { echo "FAIL the README has no one command under \"From source\" that makes the zip"; exit 1; }
# Build, zip, test: each set-up level over the one before it.
commands=$(printf "%s\n%s\n%s\n" "$(printf "%s\n" "$commands" | head -n 1)" "$zip_command" \
  "$(printf "%s\n" "$commands" | tail -n 1)")

# run COMMAND: the README's COMMAND in the clone, timed.
run() {
  echo
  printf "== %s\n" "$1"
  start=$(date +%s)
  if checks/debian-chroot.sh run "$chroot" "cd /root/octovuelco && $1" < /dev/null; then
    printf "ok   in %s s: %s\n" "$(($(date +%s) - start))" "$1"
  else
    printf "FAIL in %s s: %s\n" "$(($(date +%s) - start))" "$1"
    return 1
  fi
}

failed=0
for suite in "$@"; do
  chroot=$(mktemp -d /var/tmp/octovuelco-bare.XXXXXX)
  began=$(date +%s)
  checks/debian-chroot.sh copy "$suite" "$chroot"
  # shellcheck source=/dev/null  # the copy's own
  echo "== a bare $(. "$chroot/etc/os-release" && echo "$PRETTY_NAME") in $chroot"
  checks/debian-chroot.sh run "$chroot" \
    'apt-get update -q > /dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q git > /dev/null'
  git clone -q "$root" "$chroot/root/octovuelco"
  status=0
  printf "%s\n" "$commands" | {
    while IFS= read -r command; do
      run "$command" || exit 1
      case $command in
        *"cpack --preset windows-release")
          for zip in "$chroot"/root/octovuelco/build/windows-release/octovuelco-*-windows-x86_64.zip; do :; done
          checks/zip-contents.sh "$zip" || exit 1
          unzip -Z1 "$zip" | grep -q '/octovuelco\.html$' ||
            { echo "FAIL the README's zip has no octovuelco.html"; exit 1; }
          echo "ok   the README's zip holds the browser page"
          ;;
      esac
    done
  } || status=1
  verdict="ok  "
  [ "$status" -eq 0 ] || { verdict=FAIL failed=1; }
  printf "%s %s in %s s\n" "$verdict" "$suite" "$(($(date +%s) - began))"
  grep -q " $chroot/" /proc/mounts || rm -rf "$chroot"
  chroot=""
done
exit $failed
