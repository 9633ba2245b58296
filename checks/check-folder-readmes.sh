#!/bin/sh
# Each folder's README.md names every file that git tracks under that folder,
# by its name: a map that leaves a file out sends a maintainer to guess.
#   check-folder-readmes.sh
set -eu
cd "$(dirname "$0")/.."

failed=0
for readme in $(git ls-files '*/README.md'); do
  dir=${readme%/README.md}
  missing=""
  for file in $(git ls-files "$dir"); do
    [ "$file" = "$readme" ] && continue
    grep -Fq -- "$(basename "$file")" "$readme" || missing="$missing ${file#"$dir"/}"
  done
  if [ -n "$missing" ]; then
    echo "FAIL $readme does not name:$missing"
    failed=1
  else
    echo "ok   $readme names every file of $dir/"
  fi
done
exit "$failed"
