# shellcheck shell=bash
# Sourced by the test command: its stages and the summary of their
# verdicts, which tests/summary_check.sh holds to what it must say.
stages=()
verdicts=()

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

# summary [DIR...]: each stage's verdict, then the failed tests of each
# ctest folder DIR and how to rerun them; status 0 only when every stage
# passed.
summary() {
  local all_passed=true failed_tests=() dir failures i
  echo
  echo "=== summary"
  for i in "${!stages[@]}"; do
    printf '%-18s %s\n' "${verdicts[$i]}" "${stages[$i]}"
    [ "${verdicts[$i]}" = passed ] || all_passed=false
  done
  for dir in "$@"; do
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
    return 0
  fi
  echo
  echo "Some stages failed: see their output above${failed_tests:+ and the failed tests listed here}."
  return 1
}
