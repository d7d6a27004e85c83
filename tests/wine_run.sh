#!/bin/sh
# Runs a Windows program under Wine, in the tests' prefix and temporary
# folder: the cross-builds' test emulator, and the runner of every Windows
# test program that a ctest test starts itself.
# Usage: wine_run.sh PREFIX TMPDIR LOADER PROGRAM [ARGUMENT...]
#
# The output goes through files in TMPDIR, then to this script's own:
# Wine's helper processes, started by the program, would hold a pipe open
# after it ended.
#
# Wine's own failures are run again, up to three times, with a note: under
# load Wine now and then dies of SIGSEGV as a short program ends (status
# 139), or ends a program before it ran (a failure status, nothing
# printed). The programs always print on their way out, so their own
# failures still fail every attempt.
#
# A run that Wine ends with 0 but that did not finish fails: Wine can end
# a program that crashed with status 0. A GoogleTest run must print its
# closing line, the exchange driver its last.
set -u
prefix=$1
tmp=$2
loader=$3
shift 3
program=$1
out=$(mktemp "$tmp/run.XXXXXX")
err=$(mktemp "$tmp/run.XXXXXX")
trap 'rm -f "$out" "$err"' EXIT

finished() {
  case $(basename "$program") in
    exchange_driver.exe) grep -q '^exchange: ' "$out"; return ;;
  esac
  # Not a test run (a listing of the tests, say): nothing to look for.
  grep -q '^\[==========\] Running' "$out" || return 0
  grep -Eq '^\[==========\] [0-9]+ tests? from [0-9]+ test (suite|case)s? ran' "$out"
}

attempt=1
while :; do
  WINEPREFIX=$prefix TMPDIR=$tmp WINEDEBUG=-all "$loader" "$@" </dev/null >"$out" 2>"$err"
  status=$?
  why=
  if [ "$status" -eq 139 ]; then
    why="Wine died of SIGSEGV"
  elif [ "$status" -ne 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
    why="Wine ended the program before it ran (status $status, nothing printed)"
  fi
  if [ -z "$why" ] || [ "$attempt" -ge 3 ]; then
    break
  fi
  echo "note: $why (attempt $attempt of 3); the run is made again" >&2
  attempt=$((attempt + 1))
done
cat "$out"
cat "$err" >&2
if [ "$status" -eq 0 ] && ! finished; then
  echo "wine_run.sh: $program ended with 0 but did not finish (no closing line): it crashed" >&2
  exit 1
fi
exit "$status"
