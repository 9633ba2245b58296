#!/bin/sh
# Signs a release as a maintainer with a hardware token would, and checks it:
#  - a token made on the spot with SoftHSM2, an RSA key generated inside it,
#    and a throwaway certificate for that key that expires tomorrow;
#  - a timestamp authority on 127.0.0.1 (checks/timestamp-authority.py);
#  - the release built once, unsigned (or UNSIGNED, a release already built
#    from the same commit), then signed through the token with a timestamp
#    by scripts/sign-release.sh, the PIN read from a file: it must appear in
#    no log, no command line (traced) and no file of the release;
#  - the signed .exe is the unsigned build plus a signature
#    (checks/check-signed.sh), and still verifies once the certificate has
#    expired (faketime); a changed byte, and an .exe built from another
#    commit, are refused; the recipes carry the signed zip's hash;
#  - a PEM key encrypted with a passphrase, read from a file, signs too;
#  - a signing stopped by TERM or HUP while the timestamp server never
#    answers leaves nothing in TMPDIR and no process behind, and osslsigncode
#    runs with no core dump allowed; a PIN in OCTOVUELCO_SIGN_PASS is refused;
#  - authenticode.py and osslsigncode agree on what is signed, and
#    authenticode.py refuses, with one line, what it cannot hash;
#  - nothing is left behind, keys or servers, on a signal or a failed step.
# OUTDIR is left holding the release signed through the token.
#   check-signing.sh CHECKOUT OUTDIR [UNSIGNED]
# CHECKOUT is a clean clone to build in.
# Needs: scripts/setup.sh test.
set -eu
usage="usage: check-signing.sh CHECKOUT OUTDIR [UNSIGNED]"
checkout=$(cd "${1:?$usage}" && pwd)
out=${2:?$usage}
unsigned=${3:-}
checks=$(cd "$(dirname "$0")" && pwd)
keys=$(mktemp -d)
tsa_pid=""
hung_pid=""
# Runs to the end whatever is already gone: a server may have died, or taken
# the same signal as this script.
cleanup() {
  set +e
  for pid in $tsa_pid $hung_pid; do
    kill "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
  done
  rm -rf "$keys"
}
trap cleanup EXIT
# dash runs no EXIT trap on a signal of its own accord.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
fail() {
  echo "FAIL $*"
  exit 1
}

# A PIN and a passphrase no log could hold by chance.
pin=$(od -An -N6 -tu2 /dev/urandom | tr -d ' \n')
passphrase=pass-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')
printf '%s' "$pin" > "$keys/pin"
printf '%s' "$passphrase" > "$keys/passphrase"
chmod 600 "$keys/pin" "$keys/passphrase"

# The token. softhsm2-util and pkcs11-tool take the PIN only on their command
# line or at a terminal: this is the test's own set-up, not the signing.
module=""
for m in /usr/lib/softhsm/libsofthsm2.so /usr/lib/*/softhsm/libsofthsm2.so; do
  [ -e "$m" ] && module=$m && break
done
[ -n "$module" ] || fail "no SoftHSM2 module (scripts/setup.sh test)"
mkdir "$keys/tokens"
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' \
  "$keys/tokens" > "$keys/softhsm2.conf"
export SOFTHSM2_CONF="$keys/softhsm2.conf"
softhsm2-util --init-token --free --label octovuelco --so-pin "$pin$pin" --pin "$pin" > /dev/null
pkcs11-tool --module "$module" --token-label octovuelco --login --pin "$pin" \
  --keypairgen --key-type rsa:3072 --label signing --id 01 > /dev/null
token_key="pkcs11:token=octovuelco;object=signing;type=private"
# Valid from before any commit this checks, to tomorrow: expired by next week.
days=$((($(date +%s) - $(date -d 2020-01-01 +%s)) / 86400 + 2))
faketime '2020-01-01 00:00:00' openssl req -new -x509 -days "$days" -engine pkcs11 -keyform engine \
  -key "$token_key?pin-source=file:$keys/pin" -subj "/CN=octovuelco throwaway token signing" \
  -addext extendedKeyUsage=codeSigning -out "$keys/cert.pem" > /dev/null 2>&1 ||
  fail "no certificate for the token's key"
echo "ok   a SoftHSM2 token with an RSA key made inside it; its certificate: $(openssl x509 -in "$keys/cert.pem" -noout -enddate)"

# The timestamp authority, on a throwaway certificate of its own.
faketime '2020-01-01 00:00:00' openssl req -x509 -newkey rsa:3072 -nodes -days 20000 \
  -subj "/CN=octovuelco throwaway timestamping" -addext "extendedKeyUsage=critical,timeStamping" \
  -keyout "$keys/tsa.key" -out "$keys/tsa.pem" 2> /dev/null
mkfifo "$keys/port"
"$checks/timestamp-authority.py" "$keys/tsa.pem" "$keys/tsa.key" "$keys" > "$keys/port" 2> "$keys/tsa.log" &
tsa_pid=$!
read -r port < "$keys/port"
echo "ok   a timestamp authority at http://127.0.0.1:$port/"

# Built once, unsigned; then signed, traced for every command line.
if [ -n "$unsigned" ]; then
  rm -rf "$out"
  cp -r "$unsigned" "$out"
elif ! "$checkout/scripts/release.sh" "$out" > "$keys/release.log" 2>&1; then
  cat "$keys/release.log"
  fail "release.sh could not make the release"
fi
out=$(cd "$out" && pwd)
zip=$(ls "$out"/octovuelco-*-windows-x86_64.zip)
cp -r "$out" "$keys/unsigned"
cp "$zip" "$keys/unsigned.zip"
if ! OCTOVUELCO_SIGN_CERT=$keys/cert.pem OCTOVUELCO_SIGN_KEY=$token_key \
  OCTOVUELCO_SIGN_PKCS11_MODULE=$module OCTOVUELCO_SIGN_PASS_FILE=$keys/pin \
  OCTOVUELCO_SIGN_TIMESTAMP_URL=http://127.0.0.1:$port/ \
  strace -f -qq -e trace=execve -s 4096 -o "$keys/commands.log" \
  "$checkout/scripts/sign-release.sh" "$out" > "$keys/sign.log" 2>&1; then
  cat "$keys/sign.log" "$keys/tsa.log"
  fail "sign-release.sh could not sign through the token"
fi
echo "ok   signed through the token, with a timestamp: $(tail -n 1 "$keys/sign.log")"
grep -c execve "$keys/commands.log" > "$keys/count"
for place in "$keys/sign.log" "$keys/commands.log" "$keys/tsa.log" "$out"; do
  ! grep -rqF "$pin" "$place" || fail "the PIN is in $place"
done
echo "ok   the PIN is in no log, in none of the $(cat "$keys/count") command lines run, nor in the release"

"$checks/check-signed.sh" "$zip" "$keys/unsigned.zip" -CAfile "$keys/cert.pem" -TSA-CAfile "$keys/tsa.pem" \
  > "$keys/checked.log" || { cat "$keys/checked.log"; fail "the signed release does not check"; }
cat "$keys/checked.log"
grep -q "Timestamp Server Signature verification: ok" "$keys/checked.log" || fail "no timestamp verified"
mkdir "$keys/signed"
exe=$keys/signed/octovuelco.exe
"$checks/../packaging/windows/release_zip.py" get "$zip" "$exe"

# A week on, the certificate has expired; the timestamp keeps the signature.
if faketime '+7 days' osslsigncode verify -CAfile "$keys/cert.pem" -TSA-CAfile "$keys/tsa.pem" \
  -in "$exe" > "$keys/verify-later.log" 2>&1; then
  echo "ok   a week on, with the certificate expired ($(faketime '+7 days' date -u '+%F'), $(openssl x509 -in "$keys/cert.pem" -noout -enddate)), it still verifies"
else
  cat "$keys/verify-later.log"
  fail "the signature does not verify once the certificate has expired"
fi

cp "$exe" "$keys/changed.exe"
# One byte of the code, well inside the file, changed.
printf '\001' | dd of="$keys/changed.exe" bs=1 seek=2048 conv=notrunc 2> /dev/null
if osslsigncode verify -CAfile "$keys/cert.pem" -TSA-CAfile "$keys/tsa.pem" -in "$keys/changed.exe" \
  > "$keys/verify.log" 2>&1; then
  fail "a changed executable still verifies"
fi
echo "ok   a changed byte is refused: $(grep -m1 MISMATCH "$keys/verify.log" | sed 's/^[[:space:]]*//')"

# Another commit: the same source with one string changed.
git clone -q "$checkout" "$keys/other"
sed -i 's/OCTOVUELCO_KEEP constexpr char version_tag\[\] = "octovuelco "/&"other "/' "$keys/other/src/main.cpp"
git -C "$keys/other" -c user.name=check -c user.email=check@invalid commit -q -am "another commit"
(cd "$keys/other" && cmake --preset windows-release -DOCTOVUELCO_REPRODUCIBLE=ON > /dev/null &&
  cmake --build --preset windows-release > "$keys/other-build.log" 2>&1) ||
  fail "could not build the other commit; the end of its build's log:
$(tail -n 30 "$keys/other-build.log")"
if "$checks/check-signed.sh" "$exe" "$keys/other/build/windows-release/octovuelco.exe" \
  -CAfile "$keys/cert.pem" -TSA-CAfile "$keys/tsa.pem" > "$keys/other.log"; then
  cat "$keys/other.log"
  fail "an .exe from another commit passes as the signed one's build"
fi
echo "ok   an .exe from another commit is refused: $(grep FAIL "$keys/other.log")"

"$checks/check-channels.py" "$out" --no-build | grep -E "SHA-256|FAIL"

# The PEM path: an encrypted key, its passphrase read from a file.
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:3072 -aes-256-cbc \
  -pass "file:$keys/passphrase" -out "$keys/key.pem" 2> /dev/null
faketime '2020-01-01 00:00:00' openssl req -new -x509 -days 20000 -key "$keys/key.pem" \
  -passin "file:$keys/passphrase" -subj "/CN=octovuelco throwaway signing" \
  -addext extendedKeyUsage=codeSigning -out "$keys/pem-cert.pem" 2> /dev/null
cp -r "$keys/unsigned" "$keys/pem"
if ! OCTOVUELCO_SIGN_CERT=$keys/pem-cert.pem OCTOVUELCO_SIGN_KEY=$keys/key.pem \
  OCTOVUELCO_SIGN_PASS_FILE=$keys/passphrase setsid "$checkout/scripts/sign-release.sh" "$keys/pem" \
  > "$keys/pem.log" 2>&1 < /dev/null; then
  cat "$keys/pem.log"
  fail "an encrypted PEM key with its passphrase in a file does not sign"
fi
! grep -rqF "$passphrase" "$keys/pem.log" || fail "the passphrase is in the log"
"$checks/check-signed.sh" "$keys/pem/$(basename "$zip")" "$keys/unsigned.zip" -CAfile "$keys/pem-cert.pem" |
  grep -E "^(ok|FAIL)"
echo "ok   an encrypted PEM key signs, its passphrase read from a file, in no log"

# A timestamp server that takes the request and never answers, for 5 minutes
# at most: signing is stopped as a closed terminal or a cancelled job stops it,
# by a signal to its process group. It is started allowing core dumps, so that
# only its own limit can keep osslsigncode from dumping the PIN.
mkfifo "$keys/hung-port"
python3 -c 'import socket, time
s = socket.create_server(("127.0.0.1", 0))
print(s.getsockname()[1], flush=True)
s.settimeout(300)
held = []
while True:
    held.append(s.accept())
    print("request", flush=True)' > "$keys/hung-port" &
hung_pid=$!
exec 3< "$keys/hung-port"
read -r hung_port <&3
# What is left of the signing's session, but for zombies that wait to be reaped.
running() { ps -e -o sid=,pid=,stat=,comm= | awk -v s="$session" '$1 == s && $3 !~ /^Z/'; }
for sig in TERM HUP; do
  mkdir "$keys/tmp-$sig"
  cp -r "$keys/unsigned" "$keys/hung-$sig"
  TMPDIR=$keys/tmp-$sig OCTOVUELCO_SIGN_CERT=$keys/cert.pem OCTOVUELCO_SIGN_KEY=$token_key \
    OCTOVUELCO_SIGN_PKCS11_MODULE=$module OCTOVUELCO_SIGN_PASS_FILE=$keys/pin \
    OCTOVUELCO_SIGN_TIMESTAMP_URL=http://127.0.0.1:$hung_port/ \
    prlimit --core=unlimited: setsid "$checkout/scripts/sign-release.sh" "$keys/hung-$sig" \
    > "$keys/hung-$sig.log" 2>&1 < /dev/null &
  session=$!
  read -r request <&3 || fail "the timestamp server was never asked"
  [ "$request" = request ] || fail "the timestamp server said $request"
  signer=$(pgrep -s "$session" -x osslsigncode) || fail "osslsigncode is not waiting on the timestamp"
  core=$(sed -n 's/^Max core file size *\([^ ]*\) .*/\1/p' "/proc/$signer/limits")
  [ "$core" = 0 ] || fail "osslsigncode may dump core: its limit is $core"
  kill -"$sig" -"$session"
  status=0
  wait "$session" || status=$?
  for _ in 1 2 3 4 5; do
    [ -n "$(running)" ] || break
    sleep 1
  done
  [ -z "$(running)" ] || fail "$sig left processes running: $(running)"
  left=$(find "$keys/tmp-$sig" -mindepth 1)
  [ -z "$left" ] || fail "$sig left in TMPDIR: $left"
  ! grep -rqF "$pin" "$keys/tmp-$sig" "$keys/hung-$sig" "$keys/hung-$sig.log" ||
    fail "$sig left the PIN behind"
  cmp -s "$keys/hung-$sig/$(basename "$zip")" "$keys/unsigned.zip" || fail "$sig left a changed zip"
  echo "ok   $sig while the timestamp server hangs: status $status, no process left, TMPDIR empty (find: nothing), the PIN nowhere (grep -rF), the zip unchanged; osslsigncode had core file size $core"
done
exec 3<&-

# One way for the secret: a file. In the environment it is refused.
mkdir "$keys/tmp-env"
cp -r "$keys/unsigned" "$keys/env"
if TMPDIR=$keys/tmp-env OCTOVUELCO_SIGN_CERT=$keys/pem-cert.pem OCTOVUELCO_SIGN_KEY=$keys/key.pem \
  OCTOVUELCO_SIGN_PASS=$passphrase "$checkout/scripts/sign-release.sh" "$keys/env" \
  > "$keys/env.log" 2>&1 < /dev/null; then
  fail "a passphrase in OCTOVUELCO_SIGN_PASS is taken"
fi
grep -q "OCTOVUELCO_SIGN_PASS is not read" "$keys/env.log" || fail "$(cat "$keys/env.log")"
[ -z "$(find "$keys/tmp-env" -mindepth 1)" ] || fail "a refused signing left files in TMPDIR"
! grep -rqF "$passphrase" "$keys/tmp-env" "$keys/env" "$keys/env.log" || fail "the passphrase was written"
echo "ok   a passphrase in OCTOVUELCO_SIGN_PASS is refused: $(grep -o 'OCTOVUELCO_SIGN_PASS is not read[^:]*' "$keys/env.log")"

# authenticode.py against osslsigncode: the signed .exe, and files made from
# it that osslsigncode does not take as signed, or cannot read. Whatever
# osslsigncode refuses, signed() must not call signed, and authenticode.py
# must refuse with one line where it cannot give the unsigned build's digest.
PYTHONPATH=$checks python3 - "$exe" "$keys/bad" << 'PY'
import struct, sys
import authenticode
data = open(sys.argv[1], "rb").read()
checksum, security, table, size = authenticode.layout(data)
optional = checksum - 64
count = security - 8 * authenticode.SECURITY_ENTRY - 4
bad = {
    "valid": data,
    "trailing-bytes": data + bytes(32),
    "shrunk-entry": data[:security + 4] + struct.pack("<I", size - 8) + data[security + 8:],
    "certificate-longer-than-entry": data[:table] + struct.pack("<I", size + 8) + data[table + 4:],
    "truncated": data[:table + size // 2],
    "no-certificate-directory": data[:count] + struct.pack("<I", 4) + data[count + 4:],
    "unknown-magic": data[:optional] + struct.pack("<H", 0x107) + data[optional + 2:],
    "tiny": data[:200],
    "not-a-pe": b"MZ" + bytes(62),
}
for name, content in bad.items():
    open(f"{sys.argv[2]}-{name}.exe", "wb").write(content)
PY
# What signed() says of a file: True, False, or its refusal.
judged() {
  PYTHONPATH=$checks python3 -c 'import authenticode, sys
try:
    print(authenticode.signed(open(sys.argv[1], "rb").read()))
except (OSError, authenticode.NotHashable) as e:
    print("refused")' "$1"
}
mkdir "$keys/unsigned-exe"
"$checks/../packaging/windows/release_zip.py" get "$keys/unsigned.zip" "$keys/unsigned-exe/octovuelco.exe"
unsigned_digest=$("$checks/authenticode.py" "$keys/unsigned-exe/octovuelco.exe")
printf '     %-30s %-38s %-9s %s\n' case "osslsigncode verify" "signed()" "authenticode.py"
for case in valid trailing-bytes shrunk-entry certificate-longer-than-entry truncated \
  no-certificate-directory unknown-magic tiny not-a-pe missing-file; do
  file=$keys/bad-$case.exe
  if osslsigncode verify -CAfile "$keys/cert.pem" -TSA-CAfile "$keys/tsa.pem" -in "$file" \
    > "$keys/bad.verify" 2>&1; then
    verify=Succeeded
  else
    verify=$(grep -m1 -o -e 'No signature found' -e 'Corrupted attribute certificate table' \
      -e 'Failed to open file' -e 'Initialization error' "$keys/bad.verify" || echo Failed)
  fi
  said=$(judged "$file")
  digest=0
  "$checks/authenticode.py" "$file" > "$keys/bad.out" 2> "$keys/bad.err" || digest=$?
  if [ "$verify" = Succeeded ]; then
    [ "$said" = True ] || fail "$case: osslsigncode verifies it, signed() says $said"
    [ "$(cat "$keys/bad.out")" = "$unsigned_digest" ] || fail "$case: the digest is not the unsigned build's"
    line=$(cat "$keys/bad.out")
  else
    [ "$said" != True ] || fail "$case: osslsigncode says '$verify', signed() says True"
    if [ "$digest" != 1 ] || [ "$(wc -l < "$keys/bad.err")" -ne 1 ] || [ -s "$keys/bad.out" ]; then
      fail "$case: authenticode.py gave status $digest: $(cat "$keys/bad.out" "$keys/bad.err")"
    fi
    line=$(sed "s|$keys/||" "$keys/bad.err")
  fi
  printf 'ok   %-30s %-38s %-9s %s\n' "$case" "$verify" "$said" "$line"
done
