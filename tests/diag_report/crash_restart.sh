#!/usr/bin/env bash
# A run killed with SIGKILL leaves its marker behind; the next start reports
# the unclean end and saves a crash folder with the lost run's record, log,
# newest flight-recorder dump and ledger rows. A clean exit leaves nothing.
#   crash_restart.sh <program>      (run inside scripts/with-desktop)
set -euo pipefail
program=$1
data=$(mktemp -d)
export LOCALAPPDATA="$data"
logs="$data/quillmarsh-companion/logs"
pid=""
trap '[[ -n $pid ]] && { kill -9 $pid 2>/dev/null || true; }; rm -rf "$data"' EXIT

fail() { echo "FAIL: $*"; for f in "$logs"/*.log; do echo "--- $f"; cat "$f"; done 2>/dev/null; exit 1; }
wait_for() {  # <file glob> <text>
  for _ in $(seq 300); do
    grep -qF -- "$2" $1 2>/dev/null && return 0
    kill -0 $pid 2>/dev/null || fail "program ended while waiting for: $2"
    sleep 0.1
  done
  fail "timed out waiting for: $2"
}
start() { "$program" --hidden >"$data/stdout-$1.log" 2>&1 & pid=$!; }

start 1
wait_for "$logs/rarivuzaz-*.log" "startup.timeline"
[[ -f "$logs/session.active" ]] || fail "no session marker while running"
first_session=$(grep -o '"sessionId":"[0-9a-f-]*"' "$logs/session.active" | cut -d'"' -f4)
kill -9 $pid
wait $pid 2>/dev/null || true
[[ -f "$logs/session.active" ]] || fail "the kill took the marker with it"
# A dump the lost run wrote before it died.
echo '{"ts":1,"level":"ERROR","target":"t","thread":"main","msg":"before the kill"}' \
  >"$logs/flight-20000101-000000-error.jsonl"

start 2
crash="$logs/crash-${first_session:0:8}"
wait_for "$logs/rarivuzaz-*.log" "saved a crash report for the previous session"
grep -qF "previous session did not shut down cleanly (crash or forced kill)" "$logs"/rarivuzaz-*.log \
  || fail "no unclean-exit warning"
[[ -d "$crash" ]] || fail "no crash folder $crash"
grep -qF "\"sessionId\": \"$first_session\"" "$crash/session.json" || fail "session.json lacks the lost session"
ls "$crash"/rarivuzaz-*-"${first_session:0:8}".log >/dev/null || fail "the lost run's log was not copied"
ls "$crash"/flight-*.jsonl >/dev/null || fail "no flight-recorder dump copied"
grep -qF '"stage": "session_start"' "$crash/ledger.json" || fail "ledger.json lacks the lost run's session start"
grep -qF "\"sessionId\": \"$first_session\"" "$crash/ledger.json" || fail "ledger.json holds other sessions"

kill -TERM $pid
wait $pid || fail "exit status $? after SIGTERM"
[[ ! -f "$logs/session.active" ]] || fail "a clean exit left the marker"
echo "crash restart: ok"
