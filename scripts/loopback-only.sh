#!/usr/bin/env bash
# Runs the given command in a network namespace that has only loopback, so that no test can reach a
# robot (the Panda's default address is 172.16.0.2) or anything else beyond this machine. Making the
# namespace needs privilege; without it the command runs in the machine's own network, and this says so.
set -euo pipefail
if unshare --net true 2>/dev/null; then
  echo "Network: loopback only (the command runs in its own network namespace)"
  exec unshare --net -- bash -c 'ip link set lo up && exec "$@"' loopback-only "$@"
fi
echo "Network: the machine's own (no privilege to make a loopback-only namespace)"
exec "$@"
