#!/usr/bin/env bash
# Runs a test in a process-id space of its own with its own /proc, so that
# the program it starts finds only the game the test started and never one
# of the tests running beside it. Where the system refuses a new space the
# test runs as it is and decides itself whether it can go on.
set -euo pipefail
if unshare --pid --fork --mount-proc true 2>/dev/null; then
  exec unshare --pid --fork --mount-proc "$@"
fi
exec "$@"
