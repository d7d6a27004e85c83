#!/bin/sh
# The one way the tests run anything of Wine's: in the tests' prefix and
# temporary folder, with Wine's diagnostics off. This is the only place
# that sets Wine's environment and the only place that runs a program
# again after Wine's own failure.
#
#   wine_run.sh PREFIX TMPDIR LOADER PROGRAM [ARGUMENT...]
#     A whole run: the cross-builds' test emulator, and every Windows run
#     whose output is read only at its end. The output goes through files
#     in TMPDIR, then to this script's own: Wine's helper processes, started
#     by the program, would hold a pipe open after it ended.
#   wine_run.sh --exec PREFIX TMPDIR COMMAND [ARGUMENT...]
#     COMMAND itself (a Windows program's loader, the wineserver), in
#     Wine's environment: for a program that a test talks to while it runs,
#     which keeps the test's own pipes and process.
#
# A whole run that Wine failed is made again, up to three times, with a
# note: under load Wine now and then dies of SIGSEGV as a short program
# ends (status 139), or ends a program before it ran (a failure status,
# nothing printed). The programs always print on their way out, so their
# own failures still fail every attempt.
#
# A whole run that Wine ends with 0 but that did not finish fails: Wine can
# end a program that crashed with status 0. A GoogleTest run must print
# its closing line, the exchange driver its last.
set -u
exec_only=false
if [ "$1" = --exec ]; then
  exec_only=true
  shift
fi
WINEPREFIX=$1 TMPDIR=$2 WINEDEBUG=-all
export WINEPREFIX TMPDIR WINEDEBUG
shift 2
if "$exec_only"; then
  exec "$@"
fi

program=$2
out=$(mktemp "$TMPDIR/run.XXXXXX")
err=$(mktemp "$TMPDIR/run.XXXXXX")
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
  "$@" </dev/null >"$out" 2>"$err"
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
