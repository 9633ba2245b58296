#!/bin/sh
# Runs the Windows executable in a real console (wine cmd in a tmux pane), on
# missing files whose names lie outside ASCII, one also outside the console's
# code page, and reads the screen: each message must show the name as typed. With
# standard error redirected to a file, the message keeps its UTF-8 bytes. The
# drop target, after a failure, holds the console until a key is pressed.
#   windows_console.sh EXE HEX_EXE     (WINEPREFIX as the tests' own; exit 77: skipped)
set -eu
exe=${1:?usage: windows_console.sh EXE HEX_EXE}
hex_exe=${2:?usage: windows_console.sh EXE HEX_EXE}
for tool in tmux wine; do
  if ! command -v "$tool" > /dev/null; then
    echo "skipped: needs $tool (scripts/setup.sh test)"
    exit 77
  fi
done
# tmux passes characters outside ASCII only in a UTF-8 locale; Wine needs
# one to turn the names into Unix ones.
export LC_ALL=C.UTF-8

dir=$(mktemp -d)
socket=octovuelco-console-$$
trap 'tmux -L "$socket" kill-server 2> /dev/null || :; rm -rf "$dir"' EXIT
cp "$exe" "$dir/octovuelco.exe"
cp "$hex_exe" "$dir/octovuelco-hex.exe"
tmux -L "$socket" -f /dev/null new-session -d -x 200 -y 50 -c "$dir" \
  "env LC_ALL=C.UTF-8 WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all wine cmd"

screen() { tmux -L "$socket" capture-pane -p -J; }
type_line() {
  tmux -L "$socket" send-keys -l "$1"
  tmux -L "$socket" send-keys Enter
}
# Whether the screen shows LINE; with "last", as its last line.
shows() {
  if [ "${2:-}" = last ]; then
    [ "$(screen | sed '/^$/d' | tail -n 1)" = "$1" ]
  else
    screen | grep -Fqx -- "$1"
  fi
}
# Waits up to 60 s until it does: wait_for LINE [last]
wait_for() {
  tries=0
  until shows "$@"; do
    tries=$((tries + 1))
    if [ "$tries" -ge 300 ]; then
      echo "FAIL: the console never showed: $1"
      echo "--- the console:"
      screen
      exit 1
    fi
    sleep 0.2
  done
}

# cmd starts in code page 437: the bytes of either name, written as they are,
# would show as other characters, and the second has no such code page.
# shellcheck disable=SC1003  # a backslash for tr, not an escaped quote
prompt='Z:'"$(echo "$dir" | tr / '\\')"'>'
wait_for "$prompt"
failed=0
for name in 'no está ñandú.bin' '数据.bin'; do
  type_line "octovuelco.exe \"$name\""
  wait_for "ERROR: No se ha podido abrir el fichero '$name'"
  echo "ok   console shows: ERROR: No se ha podido abrir el fichero '$name'"
done

name='数据.bin'
type_line "octovuelco.exe \"$name\" 2> err.txt"
want=$(printf "ERROR: No se ha podido abrir el fichero '%s'\r\n." "$name")
tries=0
until [ -s "$dir/err.txt" ] || [ "$tries" -ge 300 ]; do
  tries=$((tries + 1))
  sleep 0.2
done
sleep 0.5
got=$(cat "$dir/err.txt" 2> /dev/null; printf .)
if [ "$got" = "$want" ]; then
  echo "ok   redirected, the message keeps its UTF-8 bytes"
else
  echo "FAIL: redirected standard error holds:"
  od -c "$dir/err.txt" || :
  failed=1
fi

# The key that closes the window is taken by the program: were it not, cmd
# would show it after its prompt.
type_line "octovuelco-hex.exe falta.bin"
wait_for "Pulse una tecla para cerrar esta ventana."
sleep 1
if ! shows "Pulse una tecla para cerrar esta ventana." last; then
  echo "FAIL: the drop target did not wait for a key:"
  screen
  failed=1
fi
tmux -L "$socket" send-keys x
wait_for "$prompt" last
echo "ok   the drop target held the console until a key, and took that key"
exit $failed
