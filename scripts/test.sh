#!/usr/bin/env bash
# Builds and runs every test: the Windows programs of both presets under
# Wine, and the POSIX build three times: as is (with the Windows and mixed
# runs), under AddressSanitizer with UndefinedBehaviorSanitizer, and under
# ThreadSanitizer. The build folders are the test command's own, and testing
# is forced on, so no other recipe can turn the tests off.
set -euo pipefail
cd "$(dirname "$0")/.."
WINDOWS=1
source scripts/tools.sh

strict=(-DBUILD_TESTING=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
for preset in windows-x86 windows-x64; do
  echo "=== Windows build: $preset"
  cmake --preset "$preset" "${strict[@]}" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" >/dev/null
done

windows=(-DWINDOWS_X86_DIR="$PWD/build-windows-x86" -DWINDOWS_X64_DIR="$PWD/build-windows-x64")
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
