#!/bin/sh
# check-signing.sh leaves nothing behind, neither its key folder (the PIN, the
# passphrase, the token) nor a server, whether it is stopped by TERM, INT or
# HUP sent to its process group, as a terminal or a cancelled job sends them,
# or one of its steps fails after a server has already died.
# The release step is a stand-in that reports where the keys are kept, then
# waits to be stopped or ends the timestamp server and fails.
#   check-signing-cleanup.sh
# Needs: scripts/setup.sh test.
set -eu
checks=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP  # stopped from outside: the same clean-up
fail() {
  echo "FAIL $*"
  exit 1
}

mkdir -p "$work/checkout/scripts"
cat > "$work/checkout/scripts/release.sh" << 'STUB'
#!/bin/sh
# The check sends this step's output to a log in its key folder.
keys=$(dirname "$(readlink "/proc/$$/fd/1")")
case $STUB_MODE in
  wait)
    echo "$keys" > "$STUB_REPORT"
    exec sleep 300
    ;;
  fail)
    pkill -f "$keys/tsa.pem"
    while pgrep -f "$keys/tsa.pem" > /dev/null; do sleep 0.1; done
    echo "$keys" > "$STUB_REPORT"
    exit 1
    ;;
esac
STUB
chmod +x "$work/checkout/scripts/release.sh"

# What is left of a run: its key folder, and any process that names it.
left() {
  [ ! -e "$1" ] || echo "the key folder $1: $(find "$1" -mindepth 1 -maxdepth 1 -printf '%f ')"
  pgrep -a -f "$1" || :
}

for how in TERM INT HUP fail; do
  report=$work/report-$how
  mode="wait"
  [ "$how" != fail ] || mode=fail
  # A command started with & ignores INT, and a shell cannot trap what it
  # was started ignoring: the check starts as a terminal would start it.
  STUB_MODE=$mode STUB_REPORT=$report setsid env --default-signal=INT "$checks/check-signing.sh" "$work/checkout" \
    "$work/out-$how" > "$work/$how.log" 2>&1 < /dev/null &
  check=$!
  if [ "$how" != fail ]; then
    for _ in $(seq 600); do
      [ ! -s "$report" ] || break
      sleep 0.1
    done
    [ -s "$report" ] || fail "$how: the check never reached its release step: $(cat "$work/$how.log")"
    kill -"$how" -"$check"
  fi
  status=0
  wait "$check" || status=$?
  [ -s "$report" ] || fail "$how: the check never reached its release step: $(cat "$work/$how.log")"
  keys=$(cat "$report")
  [ "$status" != 0 ] || fail "$how: the check ended with status 0"
  for _ in 1 2 3 4 5; do
    [ -n "$(left "$keys")" ] || break
    sleep 1
  done
  [ -z "$(left "$keys")" ] || fail "$how: left behind: $(left "$keys")"
  if [ "$how" = fail ]; then
    echo "ok   a failed step, the timestamp server already gone: status $status, no key folder, no server left"
  else
    echo "ok   $how to the check's process group: status $status, no key folder, no server left"
  fi
done
