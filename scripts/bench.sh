#!/usr/bin/env bash
# Measures the programs against plain C baselines doing the same system
# calls and prints the table. An optional argument sets the number of runs
# per figure (101 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v valgrind >/dev/null || echo "valgrind is not installed: the instruction counts are left out (apt-get install valgrind)."

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-bench -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=ON >/dev/null
cmake --build build-bench --parallel "$jobs" >/dev/null
build-bench/bench/bench_driver "$@"
