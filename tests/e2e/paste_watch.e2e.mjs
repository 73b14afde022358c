// The real program beside the fake game's hideout, where the player has
// opened an owed match in the game's match history: once the ingestion
// page's copy owes it, the paste watch finds its scoreboard in the game's
// memory, captures the match and ingests it, and app.db keeps its record,
// now available.
//   node paste_watch.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { execFileSync } from "node:child_process";
import path from "node:path";

import { startGame } from "./fake_game.mjs";
import { invokeInPage, runSession, waitFor } from "./harness.mjs";

const OWED = "38401122";
const LOCAL_ACCOUNT = "1002";

await runSession(
  async ({ driver, check, dataDir, backend, sessionLog }) => {
    const appDb = path.join(dataDir, "quillmarsh-companion", "app.db");
    const record = () => {
      const text = execFileSync("sqlite3", ["-cmd", ".timeout 5000", appDb, `SELECT data FROM match_history WHERE match_id = '${OWED}'`],
        { encoding: "utf8" }).trim();
      return text ? JSON.parse(text) : null;
    };
    const game = await startGame("hideout");
    try {
      await waitFor("the local player in the live roster",
        () => sessionLog().includes("hideout party: 2 human(s) surfaced"), 30000);
      const copied = await invokeInPage(driver, "ingest_copy_next", { matchId: OWED });
      check("the copy owes the waiting match", copied.ok && copied.value?.matchId === OWED, JSON.stringify(copied));

      const ingested = `paste watch: match ${OWED} found in memory and ingested`;
      await waitFor("the paste watch's ingest", () => sessionLog().includes(ingested), 60000).catch(() => {});
      const log = sessionLog();
      check("the paste watch finds the owed match in the game and ingests it", log.includes(ingested),
        log.split("\n").filter((line) => line.includes("paste watch")).join("\n"));
      check("its first watch scans in full", /paste watch: 1 owed, 1 hit, full tier/.test(log));
    } finally {
      await game.exit();
    }

    const uploads = backend.requests("/match/metadata-ingest");
    check("one upload of the owed match", uploads.length === 1 && uploads[0].query === `?matchId=${OWED}`,
      JSON.stringify(uploads.map((request) => request.query)));
    const body = uploads[0] ? JSON.parse(uploads[0].bodyText) : null;
    check("the upload holds the scoreboard captured from the game",
      String(body?.match_info?.match_id) === OWED && body?.match_info?.players?.length === 11,
      JSON.stringify(body?.match_info ? { id: body.match_info.match_id, players: body.match_info.players?.length } : body));

    const stored = record();
    check("app.db keeps the match's record, available now", stored?.status === "available", JSON.stringify(stored));
    check("the record is the local player's", stored?.localPlayerAccountId === LOCAL_ACCOUNT, JSON.stringify(stored));
  },
  {
    dataDir: {
      // The match the game's history lists and the tracker could not
      // recover without it: it waits for the player to open it.
      history: [{
        match_id: OWED, account_id: LOCAL_ACCOUNT, hero_id: 2, match_result: 1, player_team: 0, match_mode: 1, game_mode: 1,
        start_time: 1759990000, duration_s: 1834, kills: 5, deaths: 1, assists: 7, net_worth: 12000, source: "in_game_history",
        first_seen_at: 1759990000,
      }],
      matches: [{
        match_id: OWED, local_player_account_id: LOCAL_ACCOUNT, stored_at: Date.now() - 3600 * 1000, status: "played",
        data: { matchId: OWED, status: "played", storedAt: Date.now() - 3600 * 1000, localPlayerAccountId: LOCAL_ACCOUNT,
          needsHistoryOpen: true },
      }],
    },
    backend: {
      "/match/metadata-ingest": {
        match_id: Number(OWED),
        matchDurationSeconds: 1834,
        amberHandWon: true,
        players: [{ account_id: Number(LOCAL_ACCOUNT), team: 0, hero_id: 2, kills: 5, deaths: 1, assists: 7, total_souls: 12000 }],
      },
    },
    env: { QUILLMARSH_MATCH_DATA_BASE: "http://127.0.0.1:9", QUILLMARSH_REPLAY_HOST: "127.0.0.1:9" },
  },
);
