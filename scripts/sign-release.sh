#!/bin/sh
# Signs the Windows executable of a release that scripts/release.sh built in
# OUTDIR, with Authenticode (cmake/sign.cmake says what signs it, from the
# environment), and brings the rest up to date: the zip then holds the signed
# .exe, every other entry as it was, and SHA256SUMS and the channels' recipes
# give the new zip's hash. The other release files are left as built.
#   sign-release.sh OUTDIR
# Needs: scripts/setup.sh release.
set -eu
out=$(cd "${1:?usage: sign-release.sh OUTDIR}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^[0-9a-f]*  octovuelco-\([0-9.]*\)\.tar\.gz$/\1/p' "$out/SHA256SUMS")
top=octovuelco-$version-windows-x86_64
zip=$top.zip
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The zip's own entry replaced, its name, time, mode and order kept.
zip_member() {
  python3 - "$@" << 'PY'
import shutil, sys, zipfile
action, path, entry, exe = sys.argv[1:]
with zipfile.ZipFile(path) as old:
    if action == "get":
        with open(exe, "wb") as f:
            f.write(old.read(entry))
        sys.exit(0)
    with zipfile.ZipFile(path + ".new", "w") as new:
        for info in old.infolist():
            data = open(exe, "rb").read() if info.filename == entry else old.read(info)
            new.writestr(info, data, compress_type=info.compress_type)
shutil.move(path + ".new", path)
PY
}

zip_member get "$out/$zip" "$top/octovuelco.exe" "$work/octovuelco.exe"
cmake -DEXE="$work/octovuelco.exe" -P "$root/cmake/sign.cmake"
zip_member put "$out/$zip" "$top/octovuelco.exe" "$work/octovuelco.exe"

hash=$(sha256sum "$out/$zip" | cut -c1-64)
sed -i "s/^[0-9a-f]*  $zip\$/$hash  $zip/" "$out/SHA256SUMS"
grep -q "^$hash  $zip\$" "$out/SHA256SUMS"
rm -rf "$out/channels"
cmake -DRELEASE_DIR="$out" -DVERSION="$version" -P "$root/cmake/channels.cmake"
echo "signed: $hash  $zip"
