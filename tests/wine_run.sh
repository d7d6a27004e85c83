#!/bin/sh
# Runs a Windows program under Wine, in the tests' prefix and temporary
# folder, as a cross-build's test emulator.
# Usage: wine_run.sh PREFIX TMPDIR LOADER PROGRAM [ARGUMENT...]
#
# Under load, Wine itself now and then dies of SIGSEGV as a short program
# ends, its output already complete; a Windows program's own fault ends
# with a Windows status instead, never a signal. Such a run is made again,
# up to three times, with a note, so the program's own failures still fail
# every time.
set -u
prefix=$1
tmp=$2
loader=$3
shift 3
attempt=1
while :; do
  WINEPREFIX=$prefix TMPDIR=$tmp WINEDEBUG=-all "$loader" "$@"
  status=$?
  if [ "$status" -ne 139 ] || [ "$attempt" -ge 3 ]; then
    exit "$status"
  fi
  echo "note: Wine died of SIGSEGV (attempt $attempt of 3); the run is made again" >&2
  attempt=$((attempt + 1))
done
