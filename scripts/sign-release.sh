#!/bin/sh
# Signs the Windows executables of a release that scripts/release.sh built in
# OUTDIR, with Authenticode (cmake/sign.cmake says what signs it, from the
# environment), and brings the rest up to date: the zip then holds the signed
# .exe files, every other entry as it was, and SHA256SUMS and the channels' recipes
# give the new zip's hash. The other release files are left as built. The
# recipes are made from the release's own source, whatever this checkout
# holds, and without a timestamp server the signing time is the release's
# SOURCE_DATE_EPOCH.
#   sign-release.sh OUTDIR
# Needs: scripts/setup.sh release.
set -eu
out=$(cd "${1:?usage: sign-release.sh OUTDIR}" && pwd)
scripts=$(cd "$(dirname "$0")" && pwd)
version=$(sed -n 's/^[0-9a-f]*  octovuelco-\([0-9.]*\)\.tar\.gz$/\1/p' "$out/SHA256SUMS")
top=octovuelco-$version-windows-x86_64
zip=$top.zip
SOURCE_DATE_EPOCH=$(sed -n 's/^Source-Date-Epoch: //p' "$out/octovuelco-$version.buildinfo")
export SOURCE_DATE_EPOCH
work=$(mktemp -d)
# Interrupted (a hung timestamp server, a closed terminal), it leaves nothing.
trap 'rm -rf "$work"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

for exe in $("$scripts/../packaging/windows/release_zip.py" names); do
  "$scripts/../packaging/windows/release_zip.py" get "$out/$zip" "$work/$exe"
  cmake -DEXE="$work/$exe" -P "$scripts/../cmake/sign.cmake"
  "$scripts/../packaging/windows/release_zip.py" put "$out/$zip" "$work/$exe"
done

hash=$(sha256sum "$out/$zip" | cut -c1-64)
sed -i "s/^[0-9a-f]*  $zip\$/$hash  $zip/" "$out/SHA256SUMS"
grep -q "^$hash  $zip\$" "$out/SHA256SUMS"
tar -C "$work" -xzf "$out/octovuelco-$version.tar.gz"
rm -rf "$out/channels"
cmake -DRELEASE_DIR="$out" -DVERSION="$version" -P "$work/octovuelco-$version/cmake/channels.cmake"
echo "signed: $hash  $zip"
