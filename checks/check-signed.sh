#!/bin/sh
# Checks that each signed executable is the reproducible unsigned build plus
# a signature: its Authenticode digest, which covers every byte but the
# checksum and the signature itself, must equal the unsigned build's, and its
# signature must verify. Rebuild the unsigned release from the same commit
# (scripts/release.sh) to have the second file.
#   check-signed.sh SIGNED UNSIGNED [OPTION...]
# SIGNED and UNSIGNED are each a release's Windows zip (both of its
# executables are checked) or one .exe itself; the options go to osslsigncode
# verify (-CAfile, -TSA-CAfile, ...; without -CAfile it trusts the system's
# certificates).
# Needs: scripts/setup.sh release.
set -eu
usage="usage: check-signed.sh SIGNED UNSIGNED [OPTION...]"
signed=${1:?$usage}
unsigned=${2:?$usage}
shift 2
checks=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP  # stopped from outside: the same clean-up

failed=0
# check_pair SIGNED_EXE UNSIGNED_EXE NAME [OPTION...]
check_pair() {
  mine=$("$checks/authenticode.py" "$1")
  theirs=$("$checks/authenticode.py" "$2")
  exe=$1
  name=$3
  shift 3
  if [ "$mine" = "$theirs" ]; then
    echo "ok   the signed $name is the unsigned build: Authenticode digest $mine"
  else
    echo "FAIL the signed $name is not the unsigned build: Authenticode digests $mine and $theirs"
    failed=1
  fi
  if osslsigncode verify "$@" -in "$exe" > "$work/verify.log" 2>&1 &&
    grep -qi "^Current message digest *: *$mine" "$work/verify.log"; then
    echo "ok   the signature of $name verifies, over that digest"
    grep -E "Timestamp time|Timestamp Server Signature verification|Signature verification time" \
      "$work/verify.log" | sed 's/^[[:space:]]*/     /'
    grep -m1 "Subject:" "$work/verify.log" | sed 's/^[[:space:]]*/     signer /'
  else
    sed 's/^/     /' "$work/verify.log"
    echo "FAIL the signature of $name does not verify"
    failed=1
  fi
}

case $signed in
  *.zip)
    mkdir "$work/signed" "$work/unsigned"
    for name in $("$checks/../packaging/windows/release_zip.py" names); do
      "$checks/../packaging/windows/release_zip.py" get "$signed" "$work/signed/$name"
      "$checks/../packaging/windows/release_zip.py" get "$unsigned" "$work/unsigned/$name"
      check_pair "$work/signed/$name" "$work/unsigned/$name" "$name" "$@"
    done
    ;;
  *) check_pair "$signed" "$unsigned" "$(basename "$signed")" "$@" ;;
esac
exit $failed
