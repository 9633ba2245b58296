#!/bin/sh
# Prints the recipe guides that an installed, gzipped man page names, one
# path a line, as the reader types them (the page writes a hyphen as \-, and
# may name one under ~). Fails when it names none.
#   man-guides.sh PAGE.gz
set -eu
guides=$(gzip -dc "${1:?usage: man-guides.sh PAGE.gz}" | grep -o '~\?/[^ ]*\.md' | sed 's/\\-/-/g' | sort -u)
[ -n "$guides" ]
echo "$guides"
