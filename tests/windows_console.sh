#!/bin/sh
# Runs the Windows executables in a real console (wine cmd in a tmux pane) and
# reads the screen:
# - the command, on missing files whose names lie outside ASCII, one also
#   outside the console's code page: each message shows the name as typed,
#   and with standard error redirected to a file keeps its UTF-8 bytes;
# - the drop target from cmd: a failure returns at once, without a wait;
# - the drop target in a console of its own, as Explorer opens it: a failure
#   holds the window past Shift, Ctrl, Alt and the Windows key, until a key;
# - a long file: its progress shows in place and gives way to its message;
#   Ctrl+C or a kill in the middle leave no temporary file and the older
#   .hex as it was;
# - a full disk and a folder that cannot be written, each named as the reason
#   (on tmpfs mounts, so as root, as in CI; elsewhere named as skipped).
#   windows_console.sh EXE HEX_EXE KEYS_EXE  (WINEPREFIX as the tests' own; exit 77: skipped)
set -eu
exe=${1:?usage: windows_console.sh EXE HEX_EXE KEYS_EXE}
hex_exe=${2:?usage: windows_console.sh EXE HEX_EXE KEYS_EXE}
keys_exe=${3:?usage: windows_console.sh EXE HEX_EXE KEYS_EXE}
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
# The tmux server's socket, in a folder of its own: tmux leaves it behind
# when its server ends.
sockets=$(mktemp -d)
socket=$sockets/tmux
# tmux on this test's own server.
term() { tmux -S "$socket" "$@"; }
mounts=""
# What the script is doing, for a failure that set -e would leave unsaid.
doing="starting cmd under Wine"
# shellcheck disable=SC2317  # called by the trap
cleanup() {
  status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || [ -n "${said:-}" ] ||
    echo "FAIL: stopped with status $status while $doing"
  term kill-server 2> /dev/null || :
  # Lazily: a mount still busy goes as soon as it is not, and never fails the test.
  for m in $mounts; do umount -l "$m" 2> /dev/null || :; done
  rm -rf "$dir" "$sockets" || :
}
trap cleanup EXIT
# Stopped from outside (a harness's timeout, Ctrl+C): the same clean-up.
trap 'exit 1' INT TERM HUP
cp "$exe" "$dir/octovuelco.exe"
cp "$hex_exe" "$dir/octovuelco-hex.exe"
cp "$keys_exe" "$dir/console_keys.exe"
wine_env="env LC_ALL=C.UTF-8 WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all"
term -f /dev/null new-session -d -s cmd -x 200 -y 50 -c "$dir" "$wine_env wine cmd"

# The pane read: cmd's, unless pane names another.
pane=cmd
screen() { term capture-pane -p -J -t "$pane"; }
type_line() {
  term send-keys -t cmd -l "$1"
  term send-keys -t cmd Enter
}
# Whether the screen shows LINE; with "last", as its last line; with "like",
# a line that the extended regular expression LINE matches.
shows() {
  case "${2:-}" in
    last) [ "$(screen | sed '/^$/d' | tail -n 1)" = "$1" ] ;;
    like) screen | grep -Eq -- "$1" ;;
    *) screen | grep -Fqx -- "$1" ;;
  esac
}
# Each wait ends after this many tries, 0.2 s apart: 120 s, to catch a hang
# and not a busy machine (the longest wait, the 1 GiB file's, takes about
# 8 s here when the machine is idle, 3 GiB of text flushed to disk), and
# well before the harness's own timeout, so that a hang is named.
tries_max=600 poll=0.2
# Waits until it does: wait_for LINE [last|like]
wait_for() {
  tries=0
  until shows "$@"; do
    tries=$((tries + 1))
    if [ "$tries" -ge "$tries_max" ]; then
      said=yes
      printf 'FAIL: the console never showed: %s\n' "$1"
      echo "--- the console:"
      screen
      exit 1
    fi
    sleep "$poll"
  done
}

# cmd starts in code page 437: the bytes of either name, written as they are,
# would show as other characters, and the second has no such code page.
# shellcheck disable=SC1003  # a backslash for tr, not an escaped quote
windir=$(echo "$dir" | tr / '\\')
prompt="Z:$windir>"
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
until [ -s "$dir/err.txt" ] || [ "$tries" -ge "$tries_max" ]; do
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

fail() {
  printf 'FAIL: %s\n' "$*"
  echo "--- the console:"
  screen
  failed=1
}
wait_line="Pulse una tecla para cerrar esta ventana."
# The screen as a reader of the log should see it, indented.
show_screen() { screen | sed '/^$/d; s/^/       | /'; }
# The folder's temporary files, if any.
temporaries() { find "$dir" -name 'octovuelco-*.tmp'; }

# From cmd the console is cmd's: the failure is said, and cmd's prompt is
# back at once, with no wait.
# cmd's || shows the status that was not 0.
type_line "octovuelco-hex.exe falta.bin || echo estado 1"
wait_for "ERROR: No se ha podido abrir el fichero 'falta.bin'"
wait_for "estado 1"
wait_for "$prompt" last
if shows "$wait_line"; then
  fail "from cmd, the drop target waited for a key"
else
  echo "ok   from cmd, a failure returns at once, without a wait:"
  show_screen
fi
type_line cls
wait_for "$prompt" last

doing="the drop target in a console of its own"
# A console of its own, as Explorer opens it: console_keys starts the drop
# target there and leaves, then presses the modifiers alone and then x.
term new-session -d -s own -x 200 -y 20 -c "$dir" \
  "$wine_env wine console_keys.exe 'Z:$windir\\go' 'Z:$windir\\result' octovuelco-hex.exe falta.bin; sleep 600"
pane=own
wait_for "$wait_line"
touch "$dir/go"
tries=0
until [ -s "$dir/result" ] || [ "$tries" -ge "$tries_max" ]; do
  tries=$((tries + 1))
  sleep 0.2
done
if [ "$(tr -d '\r' < "$dir/result" 2> /dev/null)" = ok ]; then
  echo "ok   in a console of its own, the wait outlived Shift, Ctrl, Alt and the Windows key, and ended on x, taken:"
  pane=own
  show_screen
  pane=cmd
else
  fail "in a console of its own: $(cat "$dir/result" 2> /dev/null || echo 'no result')"
fi
# A session whose program has ended is gone already.
term kill-session -t own 2> /dev/null || :
pane=cmd

# A long file, of zeros without their blocks: a small dump of it stands as
# the older .hex.
printf 'older' > "$dir/grande.bin"
type_line "octovuelco-hex.exe grande.bin"
wait_for "Escrito 'Z:$windir\\grande.hex'"
older=$(cat "$dir/grande.hex")
progress_of() { echo "^Escribiendo el \\.hex: [0-9]+ % de $1 *\$"; }

# Stopped half-way through 4 GiB (12 GiB of text), by Ctrl+C and by a kill:
# no temporary file is left, and the older .hex is as it was. Each runs in
# a console of its own: under Wine, Ctrl+C would end cmd as well.
truncate -s 4G "$dir/grande.bin"
for how in Ctrl+C kill; do
  term new-session -d -s long -x 200 -y 20 -c "$dir" \
    "$wine_env wine octovuelco-hex.exe grande.bin; sleep 600"
  pane=long
  doing="stopping the dump of 4 GiB by $how"
  wait_for "$(progress_of "4 GiB")" like
  [ -n "$(temporaries)" ] || fail "no temporary file while the progress shows"
  # The program's own process, the child of this session's shell (Wine's
  # loader becomes it): another run's, on the same machine, is not ours.
  shell=$(term display-message -p -t long '#{pane_pid}')
  program=$(pgrep -P "$shell" -f '^octovuelco-hex.exe grande.bin' || :)
  if [ -z "$program" ]; then
    fail "no octovuelco-hex.exe process under the session's shell $shell"
    term kill-session -t long 2> /dev/null || :
    pane=cmd
    continue
  fi
  if [ "$how" = kill ]; then
    kill -KILL "$program"
  else
    term send-keys -t long C-c
  fi
  tries=0
  while kill -0 "$program" 2> /dev/null && [ "$tries" -lt "$tries_max" ]; do
    tries=$((tries + 1))
    sleep 0.2
  done
  sleep 0.5
  if [ -n "$(temporaries)" ]; then
    fail "after $how, left behind: $(temporaries)"
  elif [ "$(cat "$dir/grande.hex")" != "$older" ]; then
    fail "after $how, the older grande.hex changed"
  else
    echo "ok   $how half-way: no temporary file left, the older .hex as it was; the window had shown:"
    show_screen
  fi
  # Its shell may have ended with the program.
  term kill-session -t long 2> /dev/null || :
  pane=cmd
done

doing="dumping 2 GiB to its end"
# To its end, through 2 GiB (some seconds): the progress line shows, then
# gives way to the file's message. It may show for well under a second on a
# fast disk, so the screen is looked at more often meanwhile.
truncate -s 2G "$dir/grande.bin"
# Its text may be written within the first second, and the flush to disk
# take the rest: then the line says that.
progress='^(Escribiendo el \.hex: [0-9]+ % de 2 GiB|Guardando el \.hex en el disco\.\.\.) *$'
type_line "cls"
wait_for "$prompt" last
type_line "octovuelco-hex.exe grande.bin"
tries_max=6000 poll=0.02
wait_for "$progress" like
tries_max=600 poll=0.2
echo "ok   progress shows: $(screen | grep -E "$progress" | sed 's/ *$//')"
wait_for "Escrito 'Z:$windir\\grande.hex'"
wait_for "$prompt" last
size=$(stat -c %s "$dir/grande.hex")
if shows "Escribiendo" like || shows "Guardando" like; then
  fail "the progress line stayed after the file was written"
elif [ "$size" -ne $((10 + 3 * 2048 * 1048576)) ] || [ -n "$(temporaries)" ]; then
  fail "grande.hex holds $size bytes, and temporary files: $(temporaries)"
else
  echo "ok   the progress line gave way to the file's message; grande.hex whole"
fi

doing="dropping 2 GiB again, over its own 6 GiB dump"
# The old dump is read and checked first, with a line of its own once that
# has taken a second (on a fast machine it may not), then written again.
checking='^Comprobando el \.hex anterior: [0-9]+ % de 6 GiB *$'
type_line "cls"
wait_for "$prompt" last
type_line "octovuelco-hex.exe grande.bin"
tries_max=6000 poll=0.02
wait_for "($checking|$progress|^Escrito )" like
tries_max=600 poll=0.2
if shows "$checking" like; then
  echo "ok   the check shows: $(screen | grep -E "$checking" | sed 's/ *$//')"
else
  echo "note: the old dump was checked within a second, so its line did not show"
fi
wait_for "Escrito 'Z:$windir\\grande.hex'"
wait_for "$prompt" last
size=$(stat -c %s "$dir/grande.hex")
if shows "Comprobando" like || shows "Escribiendo" like; then
  fail "a progress line stayed after the file was written again"
elif [ "$size" -ne $((10 + 3 * 2048 * 1048576)) ] || [ -n "$(temporaries)" ]; then
  fail "grande.hex holds $size bytes, and temporary files: $(temporaries)"
else
  echo "ok   written again over its own dump; grande.hex whole"
fi
rm -f "$dir/grande.bin" "$dir/grande.hex"

doing="writing to a full disk and to a read-only folder"
# Each reason, from what Windows says, on a tmpfs: one full, one read-only.
mkdir "$dir/lleno" "$dir/cerrada"
if mount -t tmpfs -o size=1m octovuelco-full "$dir/lleno" 2> /dev/null; then
  mounts="$dir/lleno"
  head -c 600000 /dev/zero > "$dir/lleno/datos.bin"
  mount -t tmpfs -o size=1m octovuelco-ro "$dir/cerrada"
  mounts="$mounts $dir/cerrada"
  printf 'datos' > "$dir/cerrada/datos.bin"
  mount -o remount,ro "$dir/cerrada"
  type_line "cls"
  for case in "lleno:no queda espacio en el disco" \
    "cerrada:no hay permiso para escribir en su carpeta"; do
    folder=${case%%:*}
    type_line "octovuelco-hex.exe $folder\\datos.bin || echo estado 1 en $folder"
    wait_for "ERROR: No se ha podido escribir el archivo 'Z:$windir\\$folder\\datos.hex': ${case#*:}"
    wait_for "estado 1 en $folder"
    wait_for "$prompt" last
    if [ "$(ls "$dir/$folder")" != datos.bin ]; then
      fail "$folder holds: $(ls "$dir/$folder")"
    else
      echo "ok   $folder: the reason said, nothing left in the folder"
      screen | grep -F "$folder\\datos" | sed 's/^/       | /'
    fi
  done
else
  echo "skipped: a full disk and a read-only folder need tmpfs mounts (root)"
fi
exit $failed
