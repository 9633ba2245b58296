#!/bin/sh
# Builds every release file from the checkout's last commit into OUTDIR:
# the .deb for amd64 and arm64, static executables for any Linux on x86-64 and
# aarch64, the Windows zip, the browser page, the source, the build record
# (the toolchain that made them) and SHA256SUMS over them all; then, in OUTDIR/channels, each
# channel's recipe (winget, Scoop, MSYS2, the AUR) with those files' SHA-256.
# Rebuilding the same commit with the same toolchain, anywhere, any day, gives
# the same bytes: every time stamp is the commit's, and no build path or link
# time is recorded.
# The release is unsigned, whatever the environment holds: publishing keeps
# and checks this copy, then signs another with scripts/sign-release.sh
# (doc/publishing.md).
# Builds in build/dist/, leaving the developer's own build folders alone.
# Needs: scripts/setup.sh release.
set -eu
out=${1:?usage: release.sh OUTDIR}
cd "$(dirname "$0")/.."

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "release.sh: the checkout has uncommitted changes; a release is built from a commit" >&2
  exit 1
fi
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
# Zip entries keep local time, tar and packages the file modes. Flags from the
# environment would change the bytes.
export TZ=UTC LC_ALL=C
unset CXXFLAGS CPPFLAGS LDFLAGS CXX CC
umask 022
mkdir -p "$out"
out=$(cd "$out" && pwd)
root=$PWD
dist=$root/build/dist

# The browser page first: every package and the zip carry it.
rm -rf "${dist:?}/web"
cmake -DSOURCE_DIR="$root" -DBINARY_DIR="$dist/web" -P cmake/browser-page.cmake
page=$dist/web/web/octovuelco.html

for preset in release release-arm64 static static-aarch64 windows-release; do
  rm -rf "${dist:?}/$preset"
  cmake --preset "$preset" -B "$dist/$preset" -DOCTOVUELCO_REPRODUCIBLE=ON \
    -DOCTOVUELCO_BROWSER_PAGE="$page" > /dev/null
  cmake --build "$dist/$preset"
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dist/release/CMakeCache.txt")
cp "$page" "$out/octovuelco-$version.html"

for preset in release release-arm64 windows-release; do
  cpack --config "$dist/$preset/CPackConfig.cmake" -B "$dist/$preset" > /dev/null
done
cp "$dist/release/octovuelco_${version}_amd64.deb" "$dist/release-arm64/octovuelco_${version}_arm64.deb" \
  "$dist/windows-release/octovuelco-$version-windows-x86_64.zip" "$out"

# The static executables with their documents, laid out as installed under
# a prefix: bin/, share/man/, share/doc/octovuelco/. The README unpacks them
# into ~/.local or /usr/local, so the man pages name the guides under both.
# Stripped here, as CPack strips the packages: the build keeps what a
# debugger needs.
tarball() {
  name=octovuelco-$version-linux-$2
  stage=$dist/$1/stage
  rm -rf "$stage"
  # shellcheck disable=SC2088  # the page shows ~ as the reader types it
  OCTOVUELCO_DOC_PREFIXES='~/.local /usr/local' DESTDIR=$stage/root \
    cmake --install "$dist/$1" --prefix /usr/local --strip > /dev/null
  mv "$stage/root/usr/local" "$stage/$name"
  tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    --mode=u+rwX,go+rX,go-w --format=gnu -C "$stage" -cf - "$name" | gzip -9 -n > "$out/$name.tar.gz"
}
tarball static x86_64
tarball static-aarch64 aarch64

git archive --format=tar --prefix="octovuelco-$version/" HEAD | gzip -9 -n > "$out/octovuelco-$version.tar.gz"

record=octovuelco-$version.buildinfo
{
  echo "Source: octovuelco"
  echo "Version: $version"
  echo "Commit: $(git rev-parse HEAD)"
  echo "Source-Date-Epoch: $SOURCE_DATE_EPOCH"
  packaging/build-record.sh "$dist"/*/
} > "$out/$record"

cd "$out"
sha256sum "octovuelco_${version}_amd64.deb" "octovuelco_${version}_arm64.deb" \
  "octovuelco-$version-linux-x86_64.tar.gz" "octovuelco-$version-linux-aarch64.tar.gz" \
  "octovuelco-$version-windows-x86_64.zip" "octovuelco-$version.html" "octovuelco-$version.tar.gz" \
  "$record" > SHA256SUMS
cat SHA256SUMS

rm -rf channels
cmake -DRELEASE_DIR="$out" -DVERSION="$version" -P "$root/cmake/channels.cmake"
find channels -type f | sort
