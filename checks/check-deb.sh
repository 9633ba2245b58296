#!/bin/sh
# Installs the built .deb, runs the installed command, finds its man pages,
# and removes the package again. Run as root on a machine it may change.
set -eu
deb=${1:?usage: check-deb.sh PACKAGE.deb}

dpkg -i "$deb"
trap 'dpkg -r octovuelco' EXIT
trap 'exit 1' INT TERM HUP  # stopped from outside: the same clean-up

"$(dirname "$0")/smoke.sh" octovuelco

for lang in en es; do
  page=$(man -w -L "$lang" octovuelco)
  named=$("$(dirname "$0")/man-guides.sh" "$page") || { echo "$page names no guide" >&2; exit 1; }
  for path in $named; do
    [ -s "$path" ] || { echo "$page names $path, which is not installed" >&2; exit 1; }
  done
  echo "ok   man page ($lang): $page; the guides it names are installed: $(echo "$named" | tr '\n' ' ')"
done
