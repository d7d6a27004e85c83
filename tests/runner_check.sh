#!/usr/bin/env bash
# shellcheck disable=SC2016 # the programs' text, expanded when they run
# The verdicts of tests/wine_run.sh, with sh standing in for Wine's loader
# and a script for the program: which runs are made again, how often, with
# which note, and which fail; its files in a folder under WORK_DIR.
# Usage: runner_check.sh SOURCE_DIR WORK_DIR
set -euo pipefail
runner=$1/tests/wine_run.sh
work=$(mktemp -d "$2/runner-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"

# The program's Nth attempt (N from 1) runs "attempt N" of its BODY.
attempt_counter='n=$(( $(cat "$0.count" 2>/dev/null || echo 0) + 1 )); echo "$n" >"$0.count"'

# check NAME WANT_STATUS WANT_OUT WANT_ATTEMPTS BODY
check() {
  local name=$1 want_status=$2 want_out=$3 want_attempts=$4 body=$5 program out status=0 attempts
  program=$work/$name.exe
  printf '%s\n%s\n' "$attempt_counter" "$body" >"$program"
  out=$(sh "$runner" "$work/prefix" "$work/tmp" sh "$program" 2>"$work/err") || status=$?
  attempts=$(cat "$program.count")
  if [ "$status" != "$want_status" ] || [ "$out" != "$want_out" ] || [ "$attempts" != "$want_attempts" ] ||
     [ "$(grep -c '^note: Wine ' "$work/err")" != $((want_attempts - 1)) ]; then
    echo "$name: status $status, $attempts attempts, output [$out], standard error:" >&2
    cat "$work/err" >&2
    exit 1
  fi
}

check passes 0 ok 1 'echo ok'
check own-failure-runs-once 1 'Error 10061' 1 'echo "Error 10061"; exit 1'
check sigsegv-runs-again 0 second 2 '[ "$n" = 1 ] && { echo first; exit 139; }; echo second'
check silent-failure-runs-again 0 ok 2 '[ "$n" = 1 ] && exit 5; echo ok'
check silent-failure-only-on-standard-error-runs-once 5 '' 1 'echo said >&2; exit 5'
check third-failure-stands 139 '' 3 'exit 139'
check unfinished-test-run-fails 1 '[==========] Running 1 test from 1 test suite.' 1 \
  'echo "[==========] Running 1 test from 1 test suite."'
check finished-test-run-passes 0 "$(printf '%s\n' '[==========] Running 1 test from 1 test suite.' \
  '[==========] 1 test from 1 test suite ran. (0 ms total)')" 1 \
  'echo "[==========] Running 1 test from 1 test suite."; echo "[==========] 1 test from 1 test suite ran. (0 ms total)"'

# --exec: the command itself, in Wine's environment, with the caller's
# standard input and its own process.
echo in | sh "$runner" --exec "$work/prefix" "$work/tmp" \
  sh -c 'read -r line; echo "$WINEPREFIX|$TMPDIR|$WINEDEBUG|$line|$$"' >"$work/exec" &
pid=$!
wait "$pid"
want="$work/prefix|$work/tmp|-all|in|$pid"
if [ "$(cat "$work/exec")" != "$want" ]; then
  echo "--exec gave [$(cat "$work/exec")], not [$want]" >&2
  exit 1
fi
if [ -n "$(ls -A "$work/tmp")" ]; then
  echo "the runner left files in its temporary folder: $(ls -A "$work/tmp")" >&2
  exit 1
fi
echo "the runner's verdicts hold"
