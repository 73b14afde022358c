// The real program beside the fake game's match: a few seconds of play
// with two kills, then the match's end, and the match's analysis file holds
// what the enrichment wrote of it: the match, its modes and length, and
// each player's metrics by fight context.
//   node match_analysis.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";

import { startGame } from "./fake_game.mjs";
import { runSession, waitFor } from "./harness.mjs";

const MATCH_ID = "38414171";

await runSession(
  async ({ check, dataDir, sessionLog }) => {
    const analysis = path.join(dataDir, "quillmarsh-companion", "enriched", `enriched_${MATCH_ID}.json`);
    const ticks = () => sessionLog().split("\n").filter((line) => line.includes('timed path="tick_live"')).length;
    const game = await startGame("match");
    try {
      await waitFor("the attach", () => sessionLog().includes("schema resolved"), 30000);
      // The first tick of a match starts its record; damage counts from the next.
      const waitTicks = async (what, count) => {
        const target = ticks() + count;
        await waitFor(what, () => ticks() >= target, 30000);
      };
      await waitTicks("the match's first ticks", 2);
      await game.step("kill Ann Cy");
      await waitTicks("the tick after the first kill", 2);
      await game.step("kill Ann Dax");
      await waitTicks("the tick after the second kill", 2);
      await game.step("phase post-game");
      await waitFor("the analysis file", () => existsSync(analysis), 30000);
    } finally {
      await game.exit();
    }

    const doc = JSON.parse(readFileSync(analysis, "utf8"));
    check("the document names its version, producer and match",
      doc.schemaVersion === 3 && doc.producer === "rarivuzaz-live" && doc.matchId === MATCH_ID,
      JSON.stringify({ v: doc.schemaVersion, producer: doc.producer, matchId: doc.matchId }));
    check("the keys come in the document's order",
      JSON.stringify(Object.keys(doc)) ===
        JSON.stringify(["schemaVersion", "producer", "matchId", "gameMode", "matchMode", "durationS", "urnFights", "urnFightSeconds", "players"]),
      JSON.stringify(Object.keys(doc)));
    check("the modes are the match's", doc.gameMode === "StreetBrawl" && doc.matchMode === "Unranked",
      `${doc.gameMode} / ${doc.matchMode}`);
    check("the match lasted the seconds played", doc.durationS > 0 && doc.durationS < 120, String(doc.durationS));
    check("no urn was delivered", doc.urnFights === 0 && doc.urnFightSeconds === 0);

    const ann = doc.players?.["0"];
    check("each player is keyed by slot with his identity",
      ann?.slot === 0 && ann?.team === 2 && ann?.heroId === 1 && ann?.steamId === "76561197960266730" &&
        JSON.stringify(Object.keys(ann)) === JSON.stringify(["slot", "team", "heroId", "heroName", "steamId", "metrics"]),
      JSON.stringify(ann));
    check("every seated player is there", Object.keys(doc.players ?? {}).length >= 11, Object.keys(doc.players ?? {}).join(","));
    const metrics = ann?.metrics ?? {};
    check("the local player's kills count in the open", metrics["open.kills"] === 2, JSON.stringify(metrics));
    check("his hero damage and time count in the open", metrics["open.heroDamage"] > 0 && metrics["open.timeSeconds"] > 0,
      JSON.stringify(metrics));
    const cy = Object.values(doc.players ?? {}).find((player) => player.slot === 6);
    check("a victim's death counts", cy?.metrics?.["open.deaths"] === 1, JSON.stringify(cy));
    check("the metrics are sorted by name", JSON.stringify(Object.keys(metrics)) === JSON.stringify(Object.keys(metrics).sort()),
      JSON.stringify(Object.keys(metrics)));
    check("the write is logged", sessionLog().includes(`enriched match written → ${analysis}`));
  },
  { env: { QUILLMARSH_MATCH_DATA_BASE: "http://127.0.0.1:9", QUILLMARSH_REPLAY_HOST: "127.0.0.1:9" } },
);
