#!/usr/bin/env bash
# Builds the two programs (in build-demo/, tests off: CMake and a C++
# compiler are all it needs) and runs one whole exchange on this machine: a
# Server on a free port, listening on every local IPv4 address, and three
# Client runs against it on 127.0.0.1. However it ends (Ctrl-C, a failed
# step), it ends its Server and leaves nothing running.
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in cmake c++; do
  if ! command -v "$tool" >/dev/null; then
    echo "The demo needs CMake and a C++ compiler; $tool is missing (Debian: apt-get install cmake g++)." >&2
    exit 1
  fi
done

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-demo -DBUILD_TESTING=OFF >/dev/null
cmake --build build-demo --parallel "$jobs" --target Client Server >/dev/null

listening() {  # is anything listening on port $1?
  local hex
  hex=$(printf ':%04X ' "$1")
  cat /proc/net/tcp /proc/net/tcp6 2>/dev/null | awk -v p="$hex" 'index($2 " ", p) && $4 == "0A" {f=1} END {exit !f}'
}

port=9999
while listening "$port"; do port=$((port + 1)); done

log=$(mktemp)
server=
# Run by the EXIT trap, which shellcheck 0.9 does not follow (SC2317).
# shellcheck disable=SC2317
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -f "$log"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "\$ build-demo/bin/Server $port"
build-demo/bin/Server "$port" >"$log" &
server=$!
# Until it listens, or at once when it has ended (a port bound by another
# program but not listened on, say).
for _ in $(seq 500); do
  listening "$port" && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.01
done
if ! listening "$port"; then
  echo "--- the Server did not start; it printed:"
  cat "$log"
  exit 1
fi

for _ in 1 2 3; do
  echo "\$ build-demo/bin/Client 127.0.0.1 $port"
  rc=0
  build-demo/bin/Client 127.0.0.1 "$port" || rc=$?
  echo "(exit status $rc)"
  [ "$rc" = 0 ] || exit "$rc"
done
status=0
wait "$server" || status=$?
server=
echo "--- the Server printed:"
cat "$log"
echo "(exit status $status)"
exit "$status"
