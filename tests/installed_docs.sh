#!/bin/sh
# Installs a build under a user's ~/.local, as the README shows, and checks
# that each man page names guides that the install put there.
#   installed_docs.sh BUILD_DIR
set -eu
build=${1:?usage: installed_docs.sh BUILD_DIR}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# Stopped from outside (a harness's timeout, Ctrl+C): the same clean-up.
trap 'exit 1' INT TERM HUP
cmake --install "$build" --prefix "$home/.local" > /dev/null
for page in man1/octovuelco.1.gz es/man1/octovuelco.1.gz; do
  named=$("$(dirname "$0")/../checks/man-guides.sh" "$home/.local/share/man/$page") ||
    { echo "FAIL $page names no guide"; exit 1; }
  for path in $named; do
    [ -s "$path" ] || { echo "FAIL $page names $path, which the install did not put there"; exit 1; }
    echo "ok   $page names ~/${path#"$home"/}, installed"
  done
done
