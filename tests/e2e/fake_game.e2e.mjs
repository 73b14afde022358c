// The real program beside the fake game's hideout scenario: it attaches,
// follows the party into a match and out of it, and the interface hears
// the reader's status, the live document and the match's end in that
// order, while app.db gains the played match.
//   node fake_game.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { execFileSync } from "node:child_process";
import path from "node:path";

import { startGame } from "./fake_game.mjs";
import { runSession, waitFor } from "./harness.mjs";

const MATCH_ID = "38414171";

// What the page heard, in order, reduced to the fields the test reads.
const LISTEN = `
  const done = arguments[arguments.length - 1];
  window.__qmHeard = [];
  const keep = (event, reduce) => window.__QM__.listen(event, (payload) => window.__qmHeard.push({ event, ...reduce(payload) }));
  Promise.all([
    keep("status", (p) => ({ attached: p?.attached === true })),
    keep("live", (p) => ({
      phase: p?.match_state?.game_phase ?? null,
      matchId: p?.match_state?.match_id ?? null,
      kills: (p?.players ?? []).find((player) => player.name === "Ann")?.kills ?? null,
      players: (p?.players ?? []).length,
    })),
    keep("match_ended", (p) => ({ matchId: p?.match_id ?? null })),
  ]).then(() => done(true), (error) => done(String(error)));`;

await runSession(async ({ driver, check, dataDir }) => {
  const heard = () => driver.executeScript("return window.__qmHeard");
  const first = async (predicate) => (await heard()).findIndex(predicate);
  check("the page listens to the three events", (await driver.executeAsyncScript(LISTEN)) === true);

  const game = await startGame("hideout");
  try {
    await waitFor("the attach", async () => (await first((e) => e.event === "status" && e.attached)) >= 0, 30000);
    await waitFor("the hideout's live document", async () => (await first((e) => e.event === "live" && e.players === 2)) >= 0, 30000);

    await game.step("phase match");
    await waitFor("the match in the live document", async () =>
      (await first((e) => e.event === "live" && e.matchId === MATCH_ID && e.phase === "GameInProgress")) >= 0, 30000);
    await game.step("kill Ann Cy");
    await waitFor("the kill in the live document", async () => (await first((e) => e.event === "live" && e.kills === 6)) >= 0, 30000);
    await game.step("phase post-game");
    await waitFor("the match's end", async () => (await first((e) => e.event === "match_ended")) >= 0, 30000);

    const events = await heard();
    const attached = events.findIndex((e) => e.event === "status" && e.attached);
    const live = events.findIndex((e) => e.event === "live");
    const ended = events.findIndex((e) => e.event === "match_ended");
    check("status, live and match_ended arrive in that order", attached >= 0 && attached < live && live < ended,
      JSON.stringify(events.map((e) => e.event)));
    check("the match that ended is the one played", events[ended].matchId === MATCH_ID, JSON.stringify(events[ended]));
    check("match_ended comes once", events.filter((e) => e.event === "match_ended").length === 1);

    const appDb = path.join(dataDir, "quillmarsh-companion", "app.db");
    const status = () =>
      execFileSync("sqlite3", ["-cmd", ".timeout 5000", appDb, `SELECT status FROM match_history WHERE match_id = '${MATCH_ID}'`],
        { encoding: "utf8" }).trim();
    await waitFor("the played record", () => status() !== "", 15000).catch(() => {});
    check("app.db holds the played match", status() === "played", status());
  } finally {
    await game.exit();
  }
});
