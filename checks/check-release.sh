#!/bin/sh
# Checks the files scripts/release.sh made in OUTDIR as their users would meet
# them: first how this machine's toolchain differs from the one in the build
# record (any difference may change the bytes), then the checksums, Debian
# policy (lintian), the glibc the packaged executables need, the hardening
# of every Linux executable as it ships, the static executables run on a
# file (the aarch64 one under qemu-user, with no libraries to lean on), and
# the version carried by the man pages and the Windows executable, the
# browser page in every package, the zip's files against the list in its
# texts, and the guides' pages in the zip as headless
# Chromium shows them (screenshots left
# in OCTOVUELCO_SCREENSHOTS, or /tmp/octovuelco-screenshots).
# Needs: scripts/setup.sh test.
set -eu
out=$(cd "${1:?usage: check-release.sh OUTDIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP  # stopped from outside: the same clean-up
failed=0
check() {
  if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failed=1; fi
}
# The hardening of an executable as it ships, stripped.
hardened() {
  echo "     hardening of the executable in $1:"
  "$checks/check-hardening.sh" "$2" > "$work/hardening" || failed=1
  sed 's/^/       /' "$work/hardening"
}

# The guides a gzipped man page names, checked to be where ROOT (the folder
# that stands for each of PREFIXES, as a reader types them) puts them.
guides_named() {
  page=$1 root=$2 prefixes=$3
  named=$("$checks/man-guides.sh" "$page" | tr '\n' ' ')
  there=yes
  [ -n "$named" ] || there=no
  for p in $named; do
    rest=""
    for prefix in $prefixes; do
      case $p in "$prefix"/*) rest=${p#"$prefix"/} ;; esac
    done
    [ -n "$rest" ] && [ -s "$root/$rest" ] || there=no
  done
  check "$4 names guides ($named) that are there" "[ $there = yes ]"
}

# Prints each line of a file under DIR, gzipped or not, that shows the
# placeholder address of a project with no home yet (.invalid), but for a
# Debian changelog's sign-off lines, where Debian wants an address.
# shellcheck disable=SC2317  # called through eval, by check
placeholders_in() {
  find "$1" -type f | while read -r f; do
    case $f in *.gz) gzip -dc "$f" ;; *) cat "$f" ;; esac |
      LC_ALL=C grep -a '\.invalid' | grep -v '^ -- ' | sed "s|^|$f: |"
  done | grep .
}

checks=$(cd "$(dirname "$0")" && pwd)
cd "$out"
# The source tarball is the one file named by the version alone.
version=$(sed -n 's/^[0-9a-f]*  octovuelco-\([0-9.]*\)\.tar\.gz$/\1/p' SHA256SUMS)
echo "version $version"

record=octovuelco-$version.buildinfo
# The Debian release and the tools, from a build record.
toolchain() { sed -n '/^Build-Release:/p; /^Build-Tools:/,$ { /^ /p }'; }
toolchain < "$record" > "$work/theirs"
"$checks/../packaging/build-record.sh" | toolchain > "$work/ours"
if cmp -s "$work/theirs" "$work/ours"; then
  echo "ok   this machine has the toolchain of the build record"
else
  echo "note this machine's toolchain differs from the build record; a rebuild here may differ:"
  diff "$work/theirs" "$work/ours" | sed -n 's/^< /       release: /p; s/^> /       here:    /p'
fi

check "checksums" "sha256sum --quiet -c SHA256SUMS"
check "every file has a checksum" "[ \$(wc -l < SHA256SUMS) -eq 8 ]"
browser_page=octovuelco-$version.html
# shellcheck disable=SC2317  # called through eval, by check
self_contained() {
  grep -q "default-src 'none'" "$1" && ! grep -Eiq '(src|href)="[^"]' "$1" && ! grep -Eq 'https?://|url\(' "$1"
}
check "the browser page needs nothing else: no address, no file beside it" "self_contained '$browser_page'"

for deb in "octovuelco_${version}_amd64.deb" "octovuelco_${version}_arm64.deb"; do
  # lintian leaves files of its own in TMPDIR: in the work folder they go with it.
  check "lintian $deb" "TMPDIR='$work' lintian --fail-on error,warning '$deb'"
  check "computed Depends in $deb" "dpkg-deb -f '$deb' Depends | grep -q '^libc6 (>= '"
  dpkg-deb -x "$deb" "$work/${deb%.deb}"
  check "$deb needs glibc 2.34 at most" \
    "'$checks/check-glibc-floor.sh' '$work/${deb%.deb}/usr/bin/octovuelco' 2.34 > /dev/null"
  hardened "$deb" "$work/${deb%.deb}/usr/bin/octovuelco"
  check "$deb installs no placeholder address (.invalid)" "! placeholders_in '$work/${deb%.deb}'"
  check "$deb carries the browser page" "cmp -s '$browser_page' '$work/${deb%.deb}/usr/share/doc/octovuelco/octovuelco.html'"
  for page in man1/octovuelco.1.gz es/man1/octovuelco.1.gz; do
    guides_named "$work/${deb%.deb}/usr/share/man/$page" "$work/${deb%.deb}/usr" /usr "$deb man page $page"
  done
done

for arch in x86_64 aarch64; do
  name=octovuelco-$version-linux-$arch
  tar -C "$work" -xzf "$name.tar.gz"
  exe=$work/$name/bin/octovuelco
  run=$exe
  [ "$arch" = aarch64 ] && run="qemu-aarch64 $exe"
  check "$arch executable is static" "! readelf -lW '$exe' | grep -q INTERP"
  hardened "$name.tar.gz" "$exe"
  check "$arch executable writes the exact text" "'$checks/smoke.sh' $run"
  check "$arch executable carries the version" "grep -aq 'octovuelco $version' '$exe'"
  for page in man1/octovuelco.1.gz es/man1/octovuelco.1.gz; do
    check "$arch tarball man page $page shows the version" \
      "gzip -dc '$work/$name/share/man/$page' | mandoc -T ascii | tail -n 1 | grep -q 'octovuelco $version'"
  done
  check "$arch tarball has no placeholder address (.invalid)" "! placeholders_in '$work/$name'"
  check "$arch tarball carries the browser page" "cmp -s '$browser_page' '$work/$name/share/doc/octovuelco/octovuelco.html'"
  check "$arch tarball has the licence and README" \
    "[ -s '$work/$name/share/doc/octovuelco/copyright' ] && [ -s '$work/$name/share/doc/octovuelco/README.md' ]"
  for page in man1/octovuelco.1.gz es/man1/octovuelco.1.gz; do
    # shellcheck disable=SC2088  # ~ as the page shows it, not this shell's home
    guides_named "$work/$name/share/man/$page" "$work/$name" "~/.local /usr/local" "$arch tarball man page $page"
  done
done

zip=octovuelco-$version-windows-x86_64.zip
top=octovuelco-$version-windows-x86_64
check "Windows zip holds the command, the drop target, three texts, the guides' two pages and the browser page" \
  "[ \"\$(unzip -Z1 '$zip' | LC_ALL=C sort | tr '\n' ' ')\" = '$top/LEEME.txt $top/LICENSE.txt $top/README.txt $top/RECETAS.html $top/RECIPES.html $top/octovuelco-hex.exe $top/octovuelco.exe $top/octovuelco.html ' ]"
"$checks/zip-contents.sh" "$zip" || failed=1
unzip -q -d "$work" "$zip"
check "Windows zip carries the browser page" "cmp -s '$browser_page' '$work/$top/octovuelco.html'"
cr=$(printf '\r')
for text in LEEME.txt README.txt LICENSE.txt; do
  check "Windows $text has CR LF line ends" \
    "[ -s '$work/$top/$text' ] && ! LC_ALL=C grep -qv '$cr\$' '$work/$top/$text'"
done
# The guides' pages as a browser shows them, against the release's own guides.
tar -xzf "octovuelco-$version.tar.gz" -C "$work" "octovuelco-$version/doc" "octovuelco-$version/README.md"
guides=$work/octovuelco-$version/doc
shots=${OCTOVUELCO_SCREENSHOTS:-${TMPDIR:-/tmp}/octovuelco-screenshots}
echo "     the pages' screenshots: $shots"
"$checks/guide-pages.py" "$work/$top" "$shots" RECETAS.html="$guides/memory-images.es.md" \
  RECIPES.html="$guides/memory-images.md" || failed=1
# Whether TEXT gives README's two Send To blocks, which the docs test has
# PowerShell's parser read, as they stand there, indented by four.
# shellcheck disable=SC2317  # called through eval, by check
sendto_blocks_in() {
  python3 - "$1" "$2" "$checks/../tests" << 'PY'
import sys
sys.path.insert(0, sys.argv[3])
from docs.blocks import markdown_blocks  # the one reading of a document's blocks
readme = open(sys.argv[1], encoding="utf-8").read()
text = open(sys.argv[2], encoding="utf-8").read().replace("\r\n", "\n")
blocks = [b.text for b in markdown_blocks(readme)
          if b.lang == "powershell" and "SendTo" in b.text]
indented = ["".join("    " + line + "\n" for line in b.splitlines()) for b in blocks]
sys.exit(0 if len(blocks) == 2 and all(b in text for b in indented) else 1)
PY
}
for text in LEEME.txt README.txt; do
  check "Windows $text gives the README's Send To blocks as they stand" \
    "sendto_blocks_in '$work/octovuelco-$version/README.md' '$work/$top/$text'"
  check "Windows $text names the version" "grep -q 'octovuelco $version' '$work/$top/$text'"
  named=$(grep -o '[A-Z][A-Z]*\.\(txt\|html\)' "$work/$top/$text" | sort -u | tr '\n' ' ')
  check "Windows $text names texts and pages ($named) that are in the zip" \
    "[ -n '$named' ] && (for t in $named; do [ -s '$work/$top/'\$t ] || exit 1; done)"
  check "Windows $text names no Linux path" "! grep -q '/usr/' '$work/$top/$text'"
done
check "Windows zip has no placeholder address (.invalid)" "! placeholders_in '$work/$top'"
# What a newcomer needs before a first dump: the local form, which PowerShell,
# the warnings, and where Windows 11 keeps "Send to".
# shellcheck disable=SC2016  # $PSVersionTable is PowerShell's, not this shell's
for named in 'LEEME.txt:.\octovuelco.exe:$PSVersionTable:SmartScreen:Desbloquear:Mostrar más opciones' \
  'README.txt:.\octovuelco.exe:$PSVersionTable:SmartScreen:Unblock:Show more options'; do
  text=${named%%:*}
  rest=${named#*:}
  while [ -n "$rest" ]; do
    word=${rest%%:*}
    check "Windows $text names $word" "grep -Fq -- '$word' '$work/$top/$text'"
    [ "$rest" = "$word" ] && rest="" || rest=${rest#*:}
  done
done
for program in $("$checks/../packaging/windows/release_zip.py" names); do
  program=${program%.exe}
  exe=$work/$top/$program.exe
  # shellcheck disable=SC2034  # read by the commands that check runs through eval
  resources=$(x86_64-w64-mingw32-windres -i "$exe" -O rc)
  for field in FileVersion ProductVersion; do
    check "Windows $program.exe $field is $version" "echo \"\$resources\" | grep -Fq 'VALUE \"$field\", \"$version\"'"
  done
  check "Windows $program.exe has its details in Spanish too" \
    "echo \"\$resources\" | grep -Fq 'BLOCK \"0C0A04B0\"' && echo \"\$resources\" | grep -Fq '0xc0a, 1200'"
  check "Windows $program.exe is named so in its resources" \
    "echo \"\$resources\" | grep -Fq 'VALUE \"OriginalFilename\", \"$program.exe\"'"
  check "Windows $program.exe manifest version" "grep -aq 'version=\"$version.0\"' '$exe'"
done
exit $failed
