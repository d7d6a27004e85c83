#!/usr/bin/env bash
# Builds the programs and runs one whole exchange on this machine: a Server
# on a free loopback port and three Client runs against it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/tools.sh

cmake -S . -B build >/dev/null
cmake --build build -j "$jobs" --target Client Server >/dev/null

listening() {  # is anything listening on port $1?
  local hex
  hex=$(printf ':%04X ' "$1")
  cat /proc/net/tcp /proc/net/tcp6 2>/dev/null | awk -v p="$hex" 'index($2 " ", p) && $4 == "0A" {f=1} END {exit !f}'
}

port=9999
while listening "$port"; do port=$((port + 1)); done

log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "\$ build/bin/Server $port"
build/bin/Server "$port" >"$log" &
server=$!
for _ in $(seq 500); do listening "$port" && break; sleep 0.01; done
if ! listening "$port"; then
  kill "$server" 2>/dev/null || true
  wait "$server" || true
  echo "--- the Server did not start; it printed:"
  cat "$log"
  exit 1
fi

for i in 1 2 3; do
  echo "\$ build/bin/Client 127.0.0.1 $port"
  rc=0
  build/bin/Client 127.0.0.1 "$port" || rc=$?
  echo "(exit status $rc)"
done
status=0
wait "$server" || status=$?
echo "--- the Server printed:"
cat "$log"
echo "(exit status $status)"
exit "$status"
