#!/bin/sh
# Checks that a signed octovuelco.exe is the reproducible unsigned build plus
# a signature: its Authenticode digest, which covers every byte but the
# checksum and the signature itself, must equal the unsigned build's, and its
# signature must verify. Rebuild the unsigned release from the same commit
# (scripts/release.sh) to have the second file.
#   check-signed.sh SIGNED UNSIGNED [OPTION...]
# SIGNED and UNSIGNED are each a release's Windows zip or the .exe itself;
# the options go to osslsigncode verify (-CAfile, -TSA-CAfile, ...; without
# -CAfile it trusts the system's certificates).
# Needs: scripts/setup.sh release.
set -eu
usage="usage: check-signed.sh SIGNED UNSIGNED [OPTION...]"
signed=${1:?$usage}
unsigned=${2:?$usage}
shift 2
checks=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The .exe of a zip, or the file itself.
exe_of() {
  case $1 in
    *.zip)
      "$checks/../packaging/windows/release_zip.py" get "$1" "$work/$2.exe"
      echo "$work/$2.exe"
      ;;
    *) echo "$1" ;;
  esac
}
signed_exe=$(exe_of "$signed" signed)
unsigned_exe=$(exe_of "$unsigned" unsigned)

failed=0
mine=$("$checks/authenticode.py" "$signed_exe")
theirs=$("$checks/authenticode.py" "$unsigned_exe")
if [ "$mine" = "$theirs" ]; then
  echo "ok   the signed .exe is the unsigned build: Authenticode digest $mine"
else
  echo "FAIL the signed .exe is not the unsigned build: Authenticode digests $mine and $theirs"
  failed=1
fi
if osslsigncode verify "$@" -in "$signed_exe" > "$work/verify.log" 2>&1 &&
  grep -qi "^Current message digest *: *$mine" "$work/verify.log"; then
  echo "ok   the signature verifies, over that digest"
  grep -E "Timestamp time|Timestamp Server Signature verification|Signature verification time" \
    "$work/verify.log" | sed 's/^[[:space:]]*/     /'
  grep -m1 "Subject:" "$work/verify.log" | sed 's/^[[:space:]]*/     signer /' 
else
  sed 's/^/     /' "$work/verify.log"
  echo "FAIL the signature does not verify"
  failed=1
fi
exit $failed
