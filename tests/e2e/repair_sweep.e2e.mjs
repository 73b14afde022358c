// The real program started on a data folder that holds unfinished matches:
// within a minute of the start its repair sweep retires the stale one,
// merges the one the backend holds, and flags the one nothing can recover
// for an in-game history open.
//   node repair_sweep.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { execFileSync } from "node:child_process";
import path from "node:path";

import { runSession, waitFor } from "./harness.mjs";

const DAY_MS = 24 * 3600 * 1000;
const STALE = "41900001";
const ON_BACKEND = "41900002";
const LOST = "41900003";

const unfinished = (matchId, status, ageMs, more = {}) => {
  const storedAt = Date.now() - ageMs;
  return {
    match_id: matchId,
    local_player_account_id: "77",
    stored_at: storedAt,
    status,
    data: { matchId, status, storedAt, localPlayerAccountId: "77", ...more },
  };
};

const finishedMatch = (matchId) => ({
  match_id: Number(matchId),
  matchDurationSeconds: 1800,
  amberHandWon: true,
  players: [{ account_id: 77, team: 0, hero_id: 3, kills: 4, deaths: 1, assists: 7, total_souls: 25000 }],
});

await runSession(
  async ({ check, dataDir, backend, sessionLog }) => {
    const started = Date.now();
    const appDb = path.join(dataDir, "quillmarsh-companion", "app.db");
    const record = (id) => {
      const text = execFileSync("sqlite3", ["-cmd", ".timeout 5000", appDb, `SELECT data FROM match_history WHERE match_id = '${id}'`],
        { encoding: "utf8" }).trim();
      return text ? JSON.parse(text) : null;
    };
    const settled = () =>
      record(STALE)?.status === "unavailable" && record(ON_BACKEND)?.status === "available" && record(LOST)?.needsHistoryOpen === true;
    await waitFor("the sweep over the three records", settled, 60000).catch(() => {});
    const took = Date.now() - started;

    check("the sweep settles all three within a minute of the start", settled() && took < 60000,
      `${took} ms: ${JSON.stringify([record(STALE), record(ON_BACKEND), record(LOST)])}`);
    check("the eight-day-old record is retired without asking the backend", record(STALE)?.status === "unavailable" &&
      backend.count(`/match/${STALE}`) === 0, JSON.stringify(record(STALE)));
    check("the record the backend holds becomes available", record(ON_BACKEND)?.status === "available",
      JSON.stringify(record(ON_BACKEND)));
    check("the backend was asked for it at version 3",
      backend.requests(`/match/${ON_BACKEND}`).some((request) => request.query === "?version=3"),
      JSON.stringify(backend.requests(`/match/${ON_BACKEND}`).map((request) => request.query)));
    check("the record nothing recovers asks for an in-game history open and stays played",
      record(LOST)?.needsHistoryOpen === true && record(LOST)?.status === "played", JSON.stringify(record(LOST)));
    check("the log says why", sessionLog().includes(
      `match ${LOST}: not recoverable headlessly — recommending an in-game history open`));
  },
  {
    dataDir: {
      matches: [
        unfinished(STALE, "played", 8 * DAY_MS),
        unfinished(ON_BACKEND, "deadlock_ingested", 3600 * 1000),
        unfinished(LOST, "played", 3600 * 1000, { clusterId: 0, metadataSalt: "5" }),
      ],
    },
    backend: {
      [`/match/${ON_BACKEND}`]: finishedMatch(ON_BACKEND),
      [`/match/${LOST}`]: { status: 500, body: "down" },
    },
    // Nothing listens here: the public match-data service has nothing.
    env: { QUILLMARSH_MATCH_DATA_BASE: "http://127.0.0.1:9", QUILLMARSH_REPLAY_HOST: "127.0.0.1:9" },
  },
);
