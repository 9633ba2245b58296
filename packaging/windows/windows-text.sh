#!/bin/sh
# Writes a text for the Windows zip, every line ending in CR LF: TEXT as it
# is, then MANPAGE, if given, rendered as plain text. A text with accents or
# typographic quotes (a man page has them) starts with the UTF-8 byte order
# mark, which older Notepads need to read it right.
#   windows-text.sh MANDOC OUT TEXT [MANPAGE]
set -eu
usage="usage: windows-text.sh MANDOC OUT TEXT [MANPAGE]"
mandoc=${1:?$usage}
out=${2:?$usage}
text=${3:?$usage}
{
  if [ $# -ge 4 ] || LC_ALL=C grep -q "$(printf '[\200-\377]')" "$text"; then printf '\357\273\277'; fi
  cat "$text"
  # Bold and underline come as overstrikes: keep the letter alone.
  if [ $# -ge 4 ]; then "$mandoc" -T utf8 "$4" | LC_ALL=C.UTF-8 sed 's/.\x08//g'; fi
} | sed 's/$/\r/' > "$out"
