#!/usr/bin/env bash
# The test command's summary, on which every verdict stands: a failed stage
# is named FAILED and makes the status 1, also beside stages that passed;
# only a run of passed stages ends with "Every stage passed." and 0.
# Usage: summary_check.sh SOURCE_DIR
set -euo pipefail
source "$1/scripts/stages.sh"

# check_run EXPECTED_STATUS LAST_LINE STAGE...: each STAGE is NAME=COMMAND.
check_run() {
  local want_status=$1 want_last=$2 output status=0 stage
  shift 2
  output=$(
    stages=()
    verdicts=()
    for stage in "$@"; do
      run_stage "${stage%%=*}" sh -c "${stage#*=}" >/dev/null 2>&1
    done
    # shellcheck disable=SC2119 # no folders of failed tests here
    summary
  ) || status=$?
  if [ "$status" != "$want_status" ] || [ "$(tail -n 1 <<<"$output")" != "$want_last" ]; then
    echo "stages $* gave status $status and this summary:" >&2
    echo "$output" >&2
    exit 1
  fi
  for stage in "$@"; do
    case ${stage#*=} in
      true) grep -qx "passed  *${stage%%=*}" <<<"$output" ;;
      *) grep -qx "FAILED (status [0-9]*)  *${stage%%=*}" <<<"$output" ;;
    esac || { echo "stage ${stage%%=*} has the wrong verdict in:" >&2; echo "$output" >&2; exit 1; }
  done
}

check_run 0 "Every stage passed." "first=true" "second=true"
check_run 1 "Some stages failed: see their output above." "first=true" "second=exit 3" "third=true"
check_run 1 "Some stages failed: see their output above." "only=false"
echo "the summary says what ran"
