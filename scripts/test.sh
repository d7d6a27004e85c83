#!/usr/bin/env bash
# Builds and runs every test: the Windows programs of the MinGW-w64 and the
# clang-cl presets under Wine, the POSIX build three times: as is (with the
# Windows, mixed and package runs), under AddressSanitizer with
# UndefinedBehaviorSanitizer, and under ThreadSanitizer; and the fuzz
# targets, built with Clang under both sanitizers. The build folders
# are the test command's own, and testing is forced on, so no other recipe
# can turn the tests off.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/tools.sh

strict=(-DBUILD_TESTING=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
windows_builds=()
for preset in windows-x86 windows-x64 windows-clang-cl-x86 windows-clang-cl-x64; do
  echo "=== Windows build: $preset"
  cmake --preset "$preset" "${strict[@]}" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" >/dev/null
  windows_builds+=("$PWD/build-$preset")
done

windows=("-DWINDOWS_BUILDS=$(IFS=';'; echo "${windows_builds[*]}")")
for variant in "build-test:" "build-test-asan:address,undefined" "build-test-tsan:thread"; do
  dir=${variant%%:*}
  sanitize=${variant#*:}
  extra=()
  [ -z "$sanitize" ] && extra=("${windows[@]}")
  echo "=== tests in $dir${sanitize:+ (sanitizers: $sanitize)}${extra:+, with the Windows programs under Wine}"
  cmake -S . -B "$dir" -DSANITIZE="$sanitize" "${strict[@]}" "${extra[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  (cd "$dir" && ctest -j "$jobs" --no-tests=error --output-on-failure)
done

# The CI workflows, against the schema of such workflows, offline, with a
# validator from the npm registry kept in the build folder.
if command -v npm >/dev/null; then
  echo "=== workflow files"
  npm install --prefix build-test/validator --no-audit --no-fund --silent @action-validator/cli >/dev/null
  for workflow in .github/workflows/*.yml; do
    build-test/validator/node_modules/.bin/action-validator "$workflow"
    echo "$workflow: valid"
  done
else
  echo "=== workflow files: not checked, npm is not installed (Debian: apt-get install npm)"
fi

echo "=== fuzz targets in build-fuzz (Clang, sanitizers: address,undefined)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DBUILD_FUZZERS=ON -DBUILD_TESTING=OFF -DSANITIZE=address,undefined \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build-fuzz -j "$jobs" >/dev/null
(cd build-fuzz && ctest -j "$jobs" -L fuzz --no-tests=error --output-on-failure)
