#!/bin/sh
# Runs clang-tidy, with the checks of the project's .clang-tidy, on every
# source of the programs, the shared support and the POSIX layer, as the
# build in BUILD_DIR compiles them (the shipped and the test variant alike:
# the fault points exist only in the test build), and fails on any finding.
# Usage: clang_tidy.sh CLANG_TIDY SOURCE_DIR BUILD_DIR JOBS
set -eu
clang_tidy=$1
source_dir=$2
build_dir=$3
jobs=$4
command -v "$clang_tidy" >/dev/null || { echo "no $clang_tidy" >&2; exit 1; }
[ -f "$build_dir/compile_commands.json" ] || { echo "no $build_dir/compile_commands.json" >&2; exit 1; }
report=$build_dir/clang-tidy.log
trap 'rm -f "$report"' EXIT
# Each file once: clang-tidy runs it with every command the build has for it.
find "$source_dir/Client" "$source_dir/Server" "$source_dir/Common" "$source_dir/Platform/posix" -name '*.cpp' |
  sort | xargs -P "$jobs" -n 1 "$clang_tidy" -p "$build_dir" --quiet >"$report" 2>/dev/null || true
if grep -E '(warning|error):' "$report"; then
  echo "clang-tidy has findings (above); mend them, or mark one that is by design with NOLINT and its reason" >&2
  exit 1
fi
echo "clang-tidy: no finding"
