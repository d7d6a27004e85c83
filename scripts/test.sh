#!/usr/bin/env bash
# Builds and runs every test, each stage the CMake workflow of a preset
# (CMakePresets.json): the Windows programs of the MinGW-w64 and clang-cl
# presets, their tests run under Wine as a Windows host runs them; the
# POSIX build three times: as is (with the Windows, mixed and package runs,
# the reproducible builds and the workflow files), under AddressSanitizer
# with UndefinedBehaviorSanitizer, and under ThreadSanitizer; and the fuzz
# targets, built with Clang under both sanitizers. The presets inherit
# `strict`: tests on, warnings as errors.
#
# Every stage runs, also after another failed; a summary at the end names
# each stage's verdict, the tests that failed and how to rerun just those.
# The status is 0 only when every stage passed. Each workflow writes its
# whole output to build.log in its folder and shows its tests' output;
# when a configure or build fails, what CMake or the compiler said is
# printed. Every Windows run uses one Wine prefix, in build-wine/.
# The stages are functions that run_stage calls, which shellcheck cannot see.
# shellcheck disable=SC2317
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/tools.sh
source scripts/stages.sh

# As many tests at once as the machine has cores, in every workflow.
export CTEST_PARALLEL_LEVEL=$jobs

# The build folder of PRESET (the -check presets build into their
# preset's own).
folder_of() {
  case $1 in
    *-check) echo "build-${1%-check}" ;;
    *) echo "build-$1" ;;
  esac
}

# workflow PRESET: the preset's workflow, its output in the folder's
# build.log and its tests' output shown; a failed configure or build
# prints from its first error on.
workflow() {
  local dir status=0 first
  dir=$(folder_of "$1")
  mkdir -p "$dir"
  rm -f "$dir/Testing/Temporary/LastTestsFailed.log"
  cmake --workflow --preset "$1" 2>&1 | tee "$dir/build.log" | awk '/^Test project /{tests=1} tests' || status=$?
  if [ "$status" != 0 ] && ! grep -q '^Test project ' "$dir/build.log"; then
    first=$(grep -n -m1 -E '^FAILED:|CMake Error|error:' "$dir/build.log" | cut -d: -f1 || true)
    echo "--- the workflow of $1 failed (status $status); from $dir/build.log:"
    if [ -n "$first" ]; then
      tail -n "+$first" "$dir/build.log" | head -n 60
    else
      tail -n 40 "$dir/build.log"
    fi
  fi
  return "$status"
}

# wine_fixture start|stop: the run's prefix made and its wineserver and
# Wine's services started before any test is listed, as build-test's own
# fixture does, or that wineserver ended.
wine_fixture() {
  cmake "-DACTION=$1" "-DHOME_DIR=$PWD/build-wine" -DLOADER=/usr/lib/wine/wine \
    -DWINESERVER="$(command -v wineserver)" -P tests/wine_fixture.cmake
}

# What the Windows job's test step runs, under Wine, in the run's prefix.
windows_host_workflow() {
  local status=0
  wine_fixture start
  workflow "$1" || status=$?
  wine_fixture stop
  return "$status"
}

# stage NAME FUNCTION PRESET: a stage of PRESET's workflow; the failed
# tests of its folder go into the summary.
folders=()
stage() {
  folders+=("$(folder_of "$3")")
  run_stage "$@"
}

stage "Windows build: windows-clang-x64 (cl.exe's warnings, the tests too)" workflow windows-clang-x64
stage "Windows build and tests, as a Windows host runs them (under Wine): windows-x86" \
  windows_host_workflow windows-x86-check
stage "Windows build and tests, as a Windows host runs them (under Wine): windows-x64" \
  windows_host_workflow windows-x64-check
stage "Windows build: windows-clang-cl-x86" workflow windows-clang-cl-x86-check
stage "Windows build: windows-clang-cl-x64" workflow windows-clang-cl-x64-check
stage "tests in build-test: the Windows programs under Wine, the packages, reproducible builds, lint" workflow test
stage "tests in build-test-asan (sanitizers: address,undefined)" workflow test-asan
stage "tests in build-test-tsan (sanitizers: thread)" workflow test-tsan
stage "fuzz targets in build-fuzz (Clang, sanitizers: address,undefined)" workflow fuzz

if summary "${folders[@]}"; then
  exit 0
fi
exit 1
