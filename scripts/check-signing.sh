#!/bin/sh
# Signs a release with a throwaway certificate made on the spot, then checks
# that osslsigncode accepts the signature against that certificate, refuses
# it once a byte of the executable changes, and that the recipes carry the
# signed zip's hash.
#   check-signing.sh CHECKOUT OUTDIR
# CHECKOUT is a clean clone to run scripts/release.sh in.
# Needs: scripts/setup.sh test.
set -eu
checkout=$(cd "${1:?usage: check-signing.sh CHECKOUT OUTDIR}" && pwd)
out=${2:?usage: check-signing.sh CHECKOUT OUTDIR}
scripts=$(cd "$(dirname "$0")" && pwd)
keys=$(mktemp -d)
trap 'rm -rf "$keys"' EXIT

# Valid from before any commit this checks, so the signing time (the
# commit's) falls inside it.
faketime '2020-01-01 00:00:00' openssl req -x509 -newkey rsa:3072 -nodes -days 20000 \
  -subj "/CN=octovuelco throwaway signing" -addext extendedKeyUsage=codeSigning \
  -keyout "$keys/key.pem" -out "$keys/cert.pem" 2> /dev/null
if ! OCTOVUELCO_SIGN_CERT=$keys/cert.pem OCTOVUELCO_SIGN_KEY=$keys/key.pem \
  "$checkout/scripts/release.sh" "$out" > "$keys/release.log" 2>&1; then
  cat "$keys/release.log"
  echo "FAIL release.sh could not make a signed release"
  exit 1
fi
out=$(cd "$out" && pwd)

zip=$(ls "$out"/octovuelco-*-windows-x86_64.zip)
unzip -q -d "$keys/zip" "$zip"
exe=$(ls "$keys"/zip/*/octovuelco.exe)
if osslsigncode verify -CAfile "$keys/cert.pem" -in "$exe" > "$keys/verify.log" 2>&1; then
  echo "ok   the signature verifies against the certificate: $(grep 'Signing time' "$keys/verify.log" | sed 's/^[[:space:]]*//')"
else
  cat "$keys/verify.log"
  echo "FAIL the signed executable does not verify"
  exit 1
fi
cp "$exe" "$keys/changed.exe"
# One byte of the code, well inside the file, changed.
printf '\001' | dd of="$keys/changed.exe" bs=1 seek=2048 conv=notrunc 2> /dev/null
if osslsigncode verify -CAfile "$keys/cert.pem" -in "$keys/changed.exe" > "$keys/verify.log" 2>&1; then
  echo "FAIL a changed executable still verifies"
  exit 1
fi
echo "ok   a changed byte is refused: $(grep -m1 MISMATCH "$keys/verify.log" | sed 's/^[[:space:]]*//')"
"$scripts/check-channels.py" "$out" --no-build | grep -E "SHA-256|FAIL"
