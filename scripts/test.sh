#!/usr/bin/env bash
# Builds and runs every test: the Windows programs of the MinGW-w64 and the
# clang-cl presets under Wine, the POSIX build three times: as is (with the
# Windows, mixed and package runs), under AddressSanitizer with
# UndefinedBehaviorSanitizer, and under ThreadSanitizer; and the fuzz
# targets, built with Clang under both sanitizers. The build folders
# are the test command's own, and testing is forced on, so no other recipe
# can turn the tests off.
#
# Every stage runs, also after another failed; a summary at the end names
# each stage's verdict, the tests that failed and how to rerun just those.
# The status is 0 only when every stage passed.
# The stages are functions that run_stage calls, which shellcheck cannot see.
# shellcheck disable=SC2317
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/tools.sh

strict=(-DBUILD_TESTING=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
stages=()
verdicts=()
failed_tests=()

# run_stage NAME FUNCTION [ARGUMENT...]: runs the stage in a shell of its
# own with errexit in force; tested by an if or ||, the shell would turn
# errexit off inside it.
run_stage() {
  local name=$1 status
  shift
  echo "=== $name"
  set +e
  ( set -euo pipefail; "$@" )
  status=$?
  set -e
  stages+=("$name")
  if [ "$status" = 0 ]; then
    verdicts+=(passed)
  else
    verdicts+=("FAILED (status $status)")
  fi
}

# ctest_in DIR [ARGUMENT...]: runs DIR's tests; a failure leaves DIR's list
# of failed tests for the summary.
ctest_in() {
  local dir=$1
  shift
  ctest --test-dir "$dir" -j "$jobs" --no-tests=error --output-on-failure "$@"
}

# windows_build PRESET [LOADER]: with Wine's LOADER as the emulator, the
# build registers the tests that a Windows host runs (the layer's tests,
# the native exchange), in a Wine prefix of the build folder's own.
windows_build() {
  local emulator=()
  if [ -n "${2:-}" ]; then
    # Wine's temporary files (its wineserver's folder among them) in the
    # build folder too, removed with the stage's wineserver.
    mkdir -p "build-$1/wine/tmp"
    emulator=("-DCMAKE_CROSSCOMPILING_EMULATOR=$PWD/tests/wine_run.sh;$PWD/build-$1/wine/prefix;$PWD/build-$1/wine/tmp;$2")
  fi
  cmake --preset "$1" "${strict[@]}" "${emulator[@]}" >/dev/null
  cmake --build --preset "$1" -j "$jobs" >/dev/null
}

# What the Windows job's test step runs, under Wine; its wineserver ends
# with the stage.
windows_host_tests() {
  local status=0
  ctest_in "build-$1" || status=$?
  local wine=("WINEPREFIX=$PWD/build-$1/wine/prefix" "TMPDIR=$PWD/build-$1/wine/tmp")
  env "${wine[@]}" wineserver -k 2>/dev/null || true
  env "${wine[@]}" wineserver -w 2>/dev/null || true
  # Emptied, and kept for a later ctest there, which needs it.
  rm -rf "build-$1/wine/tmp"
  mkdir -p "build-$1/wine/tmp"
  return "$status"
}

posix_tests() {
  local dir=$1 sanitize=$2
  shift 2
  cmake -S . -B "$dir" -DSANITIZE="$sanitize" "${strict[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  ctest_in "$dir"
}

# The CI workflows, against the schema of such workflows, offline, with a
# validator from the npm registry kept in the build folder.
workflow_files() {
  if ! command -v npm >/dev/null; then
    echo "npm is not installed (Debian: apt-get install npm)" >&2
    return 1
  fi
  npm install --prefix build-test/validator --no-audit --no-fund --silent @action-validator/cli >/dev/null
  for workflow in .github/workflows/*.yml; do
    build-test/validator/node_modules/.bin/action-validator "$workflow"
    echo "$workflow: valid"
  done
}

fuzz_targets() {
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DBUILD_FUZZERS=ON -DBUILD_TESTING=OFF -DSANITIZE=address,undefined \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  cmake --build build-fuzz -j "$jobs" >/dev/null
  ctest_in build-fuzz -L fuzz
}

# The folders whose failed tests the summary lists; a stale list must not
# reach this run's summary.
test_dirs=(build-windows-x86 build-windows-x64 build-test build-test-asan build-test-tsan build-fuzz)
for dir in "${test_dirs[@]}"; do
  rm -f "$dir/Testing/Temporary/LastTestsFailed.log"
done

windows_builds=()
for preset in windows-x86:/usr/lib/wine/wine windows-x64:/usr/lib/wine/wine64 windows-clang-cl-x86: windows-clang-cl-x64:; do
  loader=${preset#*:}
  preset=${preset%%:*}
  run_stage "Windows build: $preset" windows_build "$preset" "$loader"
  windows_builds+=("$PWD/build-$preset")
  if [ -n "$loader" ]; then
    run_stage "Windows tests in build-$preset, as a Windows host runs them (under Wine)" windows_host_tests "$preset"
  fi
done

windows="-DWINDOWS_BUILDS=$(IFS=';'; echo "${windows_builds[*]}")"
run_stage "tests in build-test, with the Windows programs under Wine" posix_tests build-test "" "$windows"
run_stage "tests in build-test-asan (sanitizers: address,undefined)" posix_tests build-test-asan address,undefined
run_stage "tests in build-test-tsan (sanitizers: thread)" posix_tests build-test-tsan thread
run_stage "reproducible builds: programs and packages built twice, compared byte for byte" \
  sh tests/reproducible.sh build-reproducible "$jobs"
run_stage "workflow files" workflow_files
run_stage "fuzz targets in build-fuzz (Clang, sanitizers: address,undefined)" fuzz_targets

echo
echo "=== summary"
all_passed=true
for i in "${!stages[@]}"; do
  printf '%-18s %s\n' "${verdicts[$i]}" "${stages[$i]}"
  [ "${verdicts[$i]}" = passed ] || all_passed=false
done
for dir in "${test_dirs[@]}"; do
  failures=$dir/Testing/Temporary/LastTestsFailed.log
  [ -s "$failures" ] || continue
  failed_tests+=("$dir")
  echo
  echo "Failed in $dir:"
  # Each line is NUMBER:NAME.
  sed 's/^[0-9]*:/  /' "$failures"
  echo "Rerun just these: ctest --test-dir $dir --rerun-failed --output-on-failure"
done
if [ "$all_passed" = true ]; then
  echo "Every stage passed."
  exit 0
fi
echo
echo "Some stages failed: see their output above${failed_tests:+ and the failed tests listed here}."
exit 1
