#!/usr/bin/env bash
# The real program in a real window: the interface loads from the app scheme
# and reports through the bridge; an exit request is refused until the exit
# routine has run.
#   smoke.sh <program> <artifact-dir>      (run inside scripts/with-desktop)
set -euo pipefail
program=$1
artifacts=$2
mkdir -p "$artifacts"
data=$(mktemp -d)
export LOCALAPPDATA="$data" QUILLMARSH_LOG=debug
"$program" >"$artifacts/smoke-stdout.log" 2>&1 &
pid=$!
trap 'kill -9 $pid 2>/dev/null || true; rm -rf "$data"' EXIT

fail() { echo "FAIL: $*"; echo "--- session log"; cat "$data"/quillmarsh-companion/logs/*.log 2>/dev/null || true; exit 1; }
log_has() { grep -qF -- "$1" "$data"/quillmarsh-companion/logs/*.log 2>/dev/null; }
wait_for() {
  for _ in $(seq 300); do log_has "$1" && return 0; kill -0 $pid 2>/dev/null || fail "program ended while waiting for: $1"; sleep 0.1; done
  fail "timed out waiting for: $1"
}

# The main window comes up with the embedded interface (told by the page, or
# by the fallback timer on a loaded machine); what the interface loads and
# how the bridge answers is driven in detail by the end-to-end test.
wait_for "revealing the main window ("
log_has "startup.timeline" || fail "no start-up timeline"
# The clip tools find Debian's ffmpeg on PATH once, at start-up.
wait_for "ffmpeg ready (system ffmpeg on PATH)"
sleep 0.3
import -window root "$artifacts/smoke.png" || true

# Closing the window with no remembered choice holds the close for the
# interface's prompt; the program goes on running.
wmctrl -c "Quillmarsh Rarivuzaz" || fail "no window to close"
sleep 1.5
kill -0 $pid 2>/dev/null || fail "the program exited on a close"
log_has "shutting down" && fail "shut down without the exit routine"

# With "close to the tray" remembered, a close destroys the window and the
# program stays in the tray: the exit request that follows is refused.
sqlite3 "$data/quillmarsh-companion/app.db" \
  "INSERT OR REPLACE INTO settings(key, value) VALUES('preferences', '{\"general\":{\"closeBehaviorRemembered\":true}}')"
wmctrl -c "Quillmarsh Rarivuzaz" || fail "no window to close"
for _ in $(seq 50); do wmctrl -l | grep -q "Quillmarsh Rarivuzaz" || break; sleep 0.1; done
wmctrl -l | grep -q "Quillmarsh Rarivuzaz" && fail "the window stayed after a close to the tray"
sleep 0.5
kill -0 $pid 2>/dev/null || fail "the program exited on a close to the tray"
log_has "shutting down" && fail "shut down without the exit routine"

# SIGTERM takes the exit routine and the process ends cleanly.
kill -TERM $pid
status=0
wait $pid || status=$?
[[ $status -eq 0 ]] || fail "exit status $status after SIGTERM"
log_has "shutting down" || fail "no 'shutting down' line"
echo "smoke: ok"
