#!/usr/bin/env bash
# Builds the two programs (in build-demo/, tests off: CMake, a C++ compiler
# and Ninja or make are all it needs) and runs one whole exchange on this machine: a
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
# Ninja where it is there, else make (CMake's default generator here); a
# folder configured before keeps its own.
generator=()
if [ ! -e build-demo/CMakeCache.txt ]; then
  if command -v ninja >/dev/null; then
    generator=(-G Ninja)
  elif ! command -v make >/dev/null; then
    echo "The demo needs Ninja or make to build; neither is there (Debian: apt-get install ninja-build)." >&2
    exit 1
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-demo "${generator[@]}" -DBUILD_TESTING=OFF >/dev/null
cmake --build build-demo --parallel "$jobs" --target Client Server >/dev/null

listening() {  # is anything listening on port $1?
  local hex
  hex=$(printf ':%04X ' "$1")
  cat /proc/net/tcp /proc/net/tcp6 2>/dev/null | awk -v p="$hex" 'index($2 " ", p) && $4 == "0A" {f=1} END {exit !f}'
}

port=9999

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

# start_server: a Server on $port, until it listens (0) or has ended (1).
start_server() {
  build-demo/bin/Server "$port" >"$log" &
  server=$!
  for _ in $(seq 500); do
    listening "$port" && return 0
    kill -0 "$server" 2>/dev/null || break
    sleep 0.01
  done
  listening "$port"
}

# The first free port from 9999 on: one that something listens on is passed
# over at once; one that a socket only holds (bound, not listening, which
# nothing here can see) makes the Server end with 10048, and the next is
# tried.
for _ in $(seq 100); do
  while listening "$port"; do port=$((port + 1)); done
  start_server && break
  wait "$server" 2>/dev/null || true
  server=
  grep -q '^Error 10048:' "$log" || break
  port=$((port + 1))
done
if [ -z "$server" ] || ! listening "$port"; then
  echo "--- the Server did not start; it printed:"
  cat "$log"
  exit 1
fi
echo "\$ build-demo/bin/Server $port"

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
