#!/usr/bin/env bash
# Builds and runs every test three times: as is, under AddressSanitizer with
# UndefinedBehaviorSanitizer, and under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/tools.sh

for variant in "build:" "build-asan:address,undefined" "build-tsan:thread"; do
  dir=${variant%%:*}
  sanitize=${variant#*:}
  echo "=== tests in $dir${sanitize:+ (sanitizers: $sanitize)}"
  cmake -S . -B "$dir" -DSANITIZE="$sanitize" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  (cd "$dir" && ctest -j "$jobs" --output-on-failure)
done
