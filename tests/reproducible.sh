#!/bin/sh
# Builds the programs and the packages twice and compares them byte for
# byte, naming each artefact that differs (diffoscope, Debian's package,
# shows why). The second build is made from a copy of the sources in a
# folder of another name, into build folders of other names (inside the
# sources, and the programs once more outside them), later, under umask
# 002, another time zone and another locale; neither has SOURCE_DATE_EPOCH.
# Usage: reproducible.sh FOLDER JOBS, from the project's root; FOLDER is
# made for the builds and removed at the end, unless REPRODUCIBLE_KEEP=1
# keeps them for a look at what differs.
set -eu
out=$1
jobs=$2
rm -rf "$out"
mkdir -p "$out/first/src" "$out/second/elsewhere/sources"
[ "${REPRODUCIBLE_KEEP:-}" = 1 ] || trap 'rm -rf "$out"' EXIT
unset SOURCE_DATE_EPOCH

# The sources as they are in the work tree, new files too.
copy() {
  git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$1"
}

presets="default windows-x86 windows-x64 windows-clang-cl-x86 windows-clang-cl-x64"
# build PREFIX: each preset into PREFIX-PRESET, and its packages.
build() {
  for preset in $presets; do
    cmake --preset "$preset" -B "$1-$preset" -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$1-$preset" -j "$jobs" >/dev/null
  done
  for preset in default windows-x86 windows-x64; do
    (cd "$1-$preset" && cpack --config CPackConfig.cmake >/dev/null)
  done
}

# The second locale must be in effect, not just named.
other_locale=C.UTF-8
if [ "$(LC_ALL=$other_locale locale charmap 2>/dev/null)" != UTF-8 ] ||
  [ "$(LC_ALL=C locale charmap)" = UTF-8 ]; then
  echo "the locales C and $other_locale are not both there to build in" >&2
  exit 1
fi

copy "$out/first/src"
(cd "$out/first/src" && LC_ALL=C build build)
copy "$out/second/elsewhere/sources"
(
  umask 002
  cd "$out/second/elsewhere/sources"
  export TZ=Pacific/Kiritimati LC_ALL=$other_locale
  build another-build
  # The programs once more, in a folder outside the sources.
  cmake --preset default -B ../outside -DBUILD_TESTING=OFF >/dev/null
  cmake --build ../outside -j "$jobs" >/dev/null
)

differ=0
compared=0
for first in "$out/first/src"/build-default/bin/Client "$out/first/src"/build-default/bin/Server \
  "$out/first/src"/build-default/*.deb "$out/first/src"/build-default/*.tar.gz \
  "$out/first/src"/build-windows-x86/*.zip "$out/first/src"/build-windows-x64/*.zip \
  "$out/first/src"/build-windows-*/bin/Client.exe "$out/first/src"/build-windows-*/bin/Server.exe; do
  name=${first#"$out/first/src/"}
  second="$out/second/elsewhere/sources/another-${name}"
  compared=$((compared + 1))
  if ! cmp -s "$first" "$second"; then
    echo "differs: $name (to see why: REPRODUCIBLE_KEEP=1, then diffoscope $first $second)"
    differ=$((differ + 1))
  fi
done
for program in Client Server; do
  compared=$((compared + 1))
  if ! cmp -s "$out/first/src/build-default/bin/$program" "$out/second/elsewhere/outside/bin/$program"; then
    echo "differs: bin/$program built outside the sources"
    differ=$((differ + 1))
  fi
done
if [ "$compared" -ne 16 ]; then
  echo "compared $compared artefacts, not the 16 that the builds make" >&2
  exit 1
fi
if [ "$differ" -ne 0 ]; then
  echo "$differ of $compared artefacts differ between the two builds" >&2
  exit 1
fi
echo "all $compared artefacts are the same in both builds"
