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
# The status is 0 only when every stage passed. Each configure and build
# writes its output to build.log in its folder; when one fails, what the
# compiler or CMake said is printed. Every Windows run uses one Wine
# prefix, in build-wine/.
# The stages are functions that run_stage calls, which shellcheck cannot see.
# shellcheck disable=SC2317
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/tools.sh
source scripts/stages.sh

strict=(-DBUILD_TESTING=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
wine_home=$PWD/build-wine

# logged DIR COMMAND [ARGUMENT...]: runs a configure or build with its
# output in DIR/build.log; on failure prints from the first error on (or the
# log's end), so that a red stage says why.
logged() {
  local log=$1/build.log status=0 first
  shift
  mkdir -p "$(dirname "$log")"
  "$@" >>"$log" 2>&1 || status=$?
  if [ "$status" != 0 ]; then
    first=$(grep -n -m1 -E '^FAILED:|CMake Error|error:' "$log" | cut -d: -f1 || true)
    echo "--- $*: status $status; from $log:"
    if [ -n "$first" ]; then
      tail -n "+$first" "$log" | head -n 60
    else
      tail -n 40 "$log"
    fi
  fi
  return "$status"
}

# configure_and_build DIR CONFIGURE-ARGUMENT...: a fresh log, the configure,
# then the build.
configure_and_build() {
  local dir=$1
  shift
  mkdir -p "$dir"
  : >"$dir/build.log"
  logged "$dir" cmake "$@"
  logged "$dir" cmake --build "$dir" -j "$jobs"
}

# wine_fixture start|stop: the run's prefix made and its wineserver started,
# as build-test's own fixture does, or that wineserver ended.
wine_fixture() {
  cmake "-DACTION=$1" "-DHOME_DIR=$wine_home" -DLOADER=/usr/lib/wine/wine -DWINESERVER="$(command -v wineserver)" \
    -P tests/wine_fixture.cmake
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
# the native exchange), in the run's Wine prefix.
windows_build() {
  local emulator=()
  if [ -n "${2:-}" ]; then
    emulator=("-DCMAKE_CROSSCOMPILING_EMULATOR=$PWD/tests/wine_run.sh;$wine_home/prefix;$wine_home/tmp;$2")
  fi
  mkdir -p "build-$1"
  : >"build-$1/build.log"
  logged "build-$1" cmake --preset "$1" "${strict[@]}" "${emulator[@]}"
  logged "build-$1" cmake --build --preset "$1" -j "$jobs"
}

# What the Windows job's test step runs, under Wine, with the prefix made
# and a wineserver started before the tests are listed; the wineserver
# ends with the stage.
windows_host_tests() {
  local status=0
  wine_fixture start
  ctest_in "build-$1" || status=$?
  wine_fixture stop
  return "$status"
}

posix_tests() {
  local dir=$1 sanitize=$2
  shift 2
  configure_and_build "$dir" -S . -B "$dir" -DSANITIZE="$sanitize" "${strict[@]}" "$@"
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
  CC=clang CXX=clang++ configure_and_build build-fuzz -S . -B build-fuzz -DBUILD_FUZZERS=ON -DBUILD_TESTING=OFF \
    -DSANITIZE=address,undefined -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  ctest_in build-fuzz -L fuzz
}

# The folders whose failed tests the summary lists; a stale list must not
# reach this run's summary.
test_dirs=(build-windows-x86 build-windows-x64 build-test build-test-asan build-test-tsan build-fuzz)
for dir in "${test_dirs[@]}"; do
  rm -f "$dir/Testing/Temporary/LastTestsFailed.log"
done

windows_builds=()
# The Clang build over MinGW-w64's files stands in for cl.exe's warnings:
# built, never run.
run_stage "Windows build: windows-clang-x64 (cl.exe's warnings, the tests too)" windows_build windows-clang-x64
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
run_stage "tests in build-test, with the Windows programs under Wine" posix_tests build-test "" "$windows" \
  "-DWINE_HOME=$wine_home"
run_stage "tests in build-test-asan (sanitizers: address,undefined)" posix_tests build-test-asan address,undefined
run_stage "tests in build-test-tsan (sanitizers: thread)" posix_tests build-test-tsan thread
run_stage "reproducible builds: programs and packages built twice, compared byte for byte" \
  sh tests/reproducible.sh build-reproducible "$jobs"
run_stage "workflow files" workflow_files
run_stage "fuzz targets in build-fuzz (Clang, sanitizers: address,undefined)" fuzz_targets

if summary "${test_dirs[@]}"; then
  exit 0
fi
exit 1
