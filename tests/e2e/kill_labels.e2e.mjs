// A double kill reads the same wherever a player meets it, in the real
// program: a clip of two kills the game reported in one reading (one
// marker, the score counting two) and one of two kills two seconds apart
// (two markers) both say "Double kill" on their card, in their score's
// breakdown and in the notice of a saved clip, the words the score uses.
//   node kill_labels.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { createRequire } from "node:module";
import path from "node:path";

import { clipLibrary } from "./clip_library.mjs";
import { runSession, waitFor } from "./harness.mjs";

const doubleKill = {
  factors: [{ key: "kill", label: "Kills", detail: "2 × 100", points: 200 }, { key: "multikill", label: "Double kill", points: 75 }],
  base: 275, multiplier: 1, modifiers: [], total: 275,
};
const library = clipLibrary({
  rows: (row) => [
    row(1, { match_id: "51001", hero_id: 1, event_type: "kill", events: [{ type: "kill", timestamp: 1 }], impact_score: 275, impact_breakdown: doubleKill }),
    row(2, {
      match_id: "51001", hero_id: 1, event_type: "kill", events: [{ type: "kill", timestamp: 0.5 }, { type: "kill", timestamp: 2.5 }],
      impact_score: 275, impact_breakdown: doubleKill,
    }),
  ],
});

await runSession(
  async ({ driver, check, emit, shot, jsProblems }) => {
    const { By } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    const script = (body, ...args) => driver.executeScript(body, ...args);
    // As the player reads them: innerText, with the styles' capitals.
    const shown = (css) => script(`return [...document.querySelectorAll(arguments[0])].map((e) => e.innerText.trim())`, css);

    await waitFor("the companion frame", () => script(`return !!document.querySelector(".companion-frame")`), 30000);
    await script(`document.querySelector('[data-track-id="desktop.nav.tab.highlights"]').click()`);
    await waitFor("the two cards", () => script(`return document.querySelectorAll(".clip-card").length === 2`), 20000);

    for (const id of [1, 2]) {
      const chips = await shown(`.clip-card[data-clip-id="${id}"] .clip-chip`);
      check(`clip ${id}'s card names the run as its score does`, JSON.stringify(chips) === '["DOUBLE KILL"]', JSON.stringify(chips));
      const badge = await driver.findElement(By.css(`.clip-card[data-clip-id="${id}"] .clip-grade-badge`));
      await driver.actions().move({ origin: badge }).perform();
      await waitFor("the score's breakdown", () => script(`return !!document.querySelector(".clip-score")`), 5000).catch(() => {});
      const labels = await shown(".clip-score .clip-score__factor .clip-score__label");
      check(`clip ${id}'s score says "Double kill"`, labels.includes("Double kill"), JSON.stringify(labels));
      await driver.actions().move({ x: 5, y: 5 }).perform();
      await waitFor("the breakdown closed", () => script(`return !document.querySelector(".clip-score")`), 5000).catch(() => {});
    }

    // The notice of a saved clip, from the record the program sends.
    const [record] = library.rows();
    await emit("clip_saved", { ...record, id: 3, file_path: library.file(3) });
    await waitFor("the saved-clip notice", () => script(`return !!document.querySelector(".clip-toast")`), 10000).catch(() => {});
    const noticed = await shown(".clip-toast .clip-toast__chip");
    check("the notice of the saved double kill says so", JSON.stringify(noticed) === '["DOUBLE KILL"]', JSON.stringify(noticed));
    await shot("kill-labels");

    check("no js problems", jsProblems().length === 0, jsProblems().join("\n"));
  },
  { dataDir: library.seed, setup: library.make, backend: library.backend },
);
