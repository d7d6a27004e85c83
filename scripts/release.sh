#!/usr/bin/env bash
# Builds every package of a release into FOLDER: the .deb and the .tar.gz of
# the POSIX build and the zip of each MinGW-w64 build, with one SHA256SUMS
# for them all and NOTES.md, the release's own part of CHANGELOG.md. Run on
# Debian 12 with the test command's packages, it gives the bytes that any
# other such build gives (README.md, Reproducible builds). With a TAG, the
# tag must name the project's version (vVERSION).
# Usage: scripts/release.sh FOLDER [TAG]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$1
tag=${2:-}
jobs=$(nproc 2>/dev/null || echo 2)
version=$(sed -n 's/^## \([0-9.]*\) (.*/\1/p' CHANGELOG.md | head -n 1)
if [ -n "$tag" ] && [ "$tag" != "v$version" ]; then
  echo "the tag $tag does not name the version $version (CHANGELOG.md)" >&2
  exit 1
fi
rm -rf "$out"
mkdir -p "$out"
for preset in default windows-x86 windows-x64; do
  cmake --preset "$preset" -B "$out/build-$preset" -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$out/build-$preset" -j "$jobs" >/dev/null
  (cd "$out/build-$preset" && cpack --config CPackConfig.cmake >/dev/null)
  for package in "$out/build-$preset"/*.deb "$out/build-$preset"/*.tar.gz "$out/build-$preset"/*.zip; do
    [ -e "$package" ] && cp "$package" "$out/"
  done
  cat "$out/build-$preset/SHA256SUMS" >>"$out/SHA256SUMS.unsorted"
  rm -rf "$out/build-$preset"
done
sort -k 2 "$out/SHA256SUMS.unsorted" >"$out/SHA256SUMS"
rm "$out/SHA256SUMS.unsorted"
(cd "$out" && sha256sum -c --quiet SHA256SUMS)
# The release's items, from its heading to the next one.
awk -v v="$version" '/^## / { on = index($0, "## " v " ") == 1; next } on' CHANGELOG.md >"$out/NOTES.md"
ls "$out"
