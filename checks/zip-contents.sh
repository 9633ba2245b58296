#!/bin/sh
# Checks that a Windows zip holds exactly the files that its own LEEME.txt and
# README.txt list under «Contenido del zip» and "What the zip holds", in its
# one folder, and each of them not empty: whichever build made the zip.
#   zip-contents.sh ZIP
# Needs unzip.
set -eu
zip=${1:?usage: zip-contents.sh ZIP}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP  # stopped from outside: the same clean-up

unzip -q -d "$work" "$zip"
top=$(cd "$work" && ls)
if [ "$(printf '%s\n' "$top" | wc -l)" -ne 1 ] || [ ! -d "$work/$top" ]; then
  echo "FAIL $zip holds other than one folder: $(echo "$top" | tr '\n' ' ')"
  exit 1
fi
held=$(cd "$work/$top" && find . -type f -size +0 | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
failed=0
for text in LEEME.txt:'Contenido del zip' README.txt:'What the zip holds'; do
  name=${text%%:*} heading=${text#*:}
  # The section's list: a name at the margin of two, its words beside it;
  # the section ends at the next heading's rule.
  listed=$(tr -d '\r' < "$work/$top/$name" 2> /dev/null |
    awk -v heading="$heading" '
      $0 == heading { inside = 1; getline; next }
      inside && /^-+$/ { exit }
      inside && /^  [^ ]+\.[a-z]+   / { print $1 }' | LC_ALL=C sort | tr '\n' ' ')
  if [ -n "$listed" ] && [ "$listed" = "$held" ]; then
    echo "ok   $name lists what the zip holds: $held"
  else
    echo "FAIL $name lists \"$listed\", the zip holds \"$held\""
    failed=1
  fi
done
exit $failed
