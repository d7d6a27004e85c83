#!/bin/sh
# The CI workflows against the schema of such workflows, offline once
# installed: a validator from the npm registry, kept in FOLDER.
# Usage: workflow_check.sh NPM FOLDER WORKFLOW...
set -eu
npm=$1
folder=$2
shift 2
"$npm" install --prefix "$folder" --no-audit --no-fund --silent @action-validator/cli >/dev/null
for workflow in "$@"; do
  "$folder/node_modules/.bin/action-validator" "$workflow"
  echo "$workflow: valid"
done
