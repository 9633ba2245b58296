#!/bin/sh
# Installs the built .deb, runs the installed command, finds its man pages,
# and removes the package again. Run as root on a machine it may change.
set -eu
deb=${1:?usage: check-deb.sh PACKAGE.deb}

dpkg -i "$deb"
trap 'dpkg -r octovuelco' EXIT

dir=$(mktemp -d)
printf '\000\032\377' > "$dir/three.bin"
got=$(octovuelco "$dir/three.bin"; echo "|status $?")
rm -rf "$dir"
want='@00000000 00 1A FF |status 0'
[ "$got" = "$want" ] || { echo "installed octovuelco wrote '$got', want '$want'" >&2; exit 1; }
echo "ok   installed command: $got"

for lang in en es; do
  page=$(man -w -L "$lang" octovuelco)
  named=$("$(dirname "$0")/man-guides.sh" "$page") || { echo "$page names no guide" >&2; exit 1; }
  for path in $named; do
    [ -s "$path" ] || { echo "$page names $path, which is not installed" >&2; exit 1; }
  done
  echo "ok   man page ($lang): $page; the guides it names are installed: $(echo "$named" | tr '\n' ' ')"
done
