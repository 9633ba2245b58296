#!/bin/sh
# Builds every release file from the checkout's last commit into OUTDIR:
# the .deb for amd64 and arm64, static executables for any Linux on x86-64 and
# aarch64, the Windows zip, the source, and SHA256SUMS over them all.
# Rebuilding the same commit anywhere, any day, gives the same bytes: every
# time stamp is the commit's, and no build path or link time is recorded.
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
# Zip entries keep local time, tar and packages the file modes.
export TZ=UTC LC_ALL=C
umask 022
mkdir -p "$out"
out=$(cd "$out" && pwd)

presets="release release-arm64 static-x86_64 static-aarch64 windows-release"
for preset in $presets; do
  rm -rf "build/$preset"
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset"
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)

for preset in deb deb-arm64 windows-release; do
  cpack --preset "$preset"
done
cp build/release/"octovuelco_${version}_amd64.deb" build/release-arm64/"octovuelco_${version}_arm64.deb" \
  build/windows-release/"octovuelco-$version-windows-x86_64.zip" "$out"

# The static executables with their documents, laid out as installed under
# /usr/local: bin/, share/man/, share/doc/octovuelco/.
tarball() {
  name=octovuelco-$version-linux-$2
  stage=build/$1/stage
  rm -rf "$stage"
  cmake --install "build/$1" --prefix "$PWD/$stage/$name" > /dev/null
  tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    --mode=u+rwX,go+rX,go-w --format=gnu -C "$stage" -cf - "$name" | gzip -9 -n > "$out/$name.tar.gz"
}
tarball static-x86_64 x86_64
tarball static-aarch64 aarch64

git archive --format=tar --prefix="octovuelco-$version/" HEAD | gzip -9 -n > "$out/octovuelco-$version.tar.gz"

cd "$out"
sha256sum "octovuelco_${version}_amd64.deb" "octovuelco_${version}_arm64.deb" \
  "octovuelco-$version-linux-x86_64.tar.gz" "octovuelco-$version-linux-aarch64.tar.gz" \
  "octovuelco-$version-windows-x86_64.zip" "octovuelco-$version.tar.gz" > SHA256SUMS
cat SHA256SUMS
