// e2e-timeout: 180
// The clip editor's keys with a delete question open over it, in the real
// program over a real capture folder: Space, Delete, M and the arrows do
// nothing to the clip, the reel or the sound behind "Delete Clip" and
// "Delete Clips"; the question's own keys work (Space and Enter press its
// focused Cancel, Escape cancels), nothing is deleted, and once it is
// closed the editor has its keys again.
//   node editor_dialog.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop --audio)
// e2e-desktop: --audio
import { createRequire } from "node:module";
import path from "node:path";

import { clipLibrary } from "./clip_library.mjs";
import { runSession, waitFor } from "./harness.mjs";

const library = clipLibrary({
  rows: (row) => [
    row(1, { match_id: "52001", hero_id: 1, event_type: "kill", duration_s: 10, events: [{ type: "kill", timestamp: 4 }], impact_score: 400 }),
    row(2, { match_id: "52001", hero_id: 6, event_type: "assist", duration_s: 4, events: [{ type: "assist", timestamp: 1 }], impact_score: 200 }),
  ],
  media: { 1: { seconds: 10 }, 2: { seconds: 4 } },
});

// Both clips on the timeline, whole.
const STORED_PROJECT = { clips: [{ clipId: 1, segments: [{ start: 0, end: 10 }] }, { clipId: 2, segments: [{ start: 0, end: 4 }] }] };

await runSession(
  async ({ driver, check, dataDir, shot, jsProblems }) => {
    const { By, Key } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const click = (selector) =>
      script(`const e = document.querySelector(arguments[0]); if (!e) throw new Error("no " + arguments[0]); e.click();`, selector);
    // A grid card makes its actions when the pointer comes to it.
    const pointAt = async (selector) => {
      await driver.actions().move({ origin: await driver.findElement(By.css(selector)) }).perform();
      await waitFor(`the actions of ${selector}`, () => script(`return !!document.querySelector(arguments[0] + " .clip-action")`, selector), 5000);
    };
    const press = (...keys) => driver.actions().sendKeys(...keys).perform();
    const media = () =>
      script(`const v = document.querySelector(".editor-player__video");
              return v ? { t: v.currentTime, paused: v.paused, muted: v.muted, readyState: v.readyState, src: v.currentSrc } : null;`);
    const reelIds = () => script(`return [...document.querySelectorAll(".timeline-block")].map((b) => Number(b.dataset.clipId))`);
    const cards = () => script(`return [...document.querySelectorAll(".clip-card")].map((c) => Number(c.dataset.clipId))`);
    const dialog = () => script(`return document.querySelector("[role=alertdialog] h2")?.textContent ?? ""`);
    const focused = () => script(`return document.activeElement?.textContent ?? ""`);
    // What the editor's keys would have changed, as one line.
    const editorState = async () => JSON.stringify({ media: await media(), reel: await reelIds(), cards: await cards() });

    await waitFor("the companion frame", () => script(`return !!document.querySelector(".companion-frame")`), 30000);
    await click('[data-track-id="desktop.nav.tab.highlights"]');
    await waitFor("the clip cards", async () => JSON.stringify(await cards()) === "[1,2]" || JSON.stringify(await cards()) === "[2,1]", 15000);
    await waitFor("the stored reel", async () => JSON.stringify(await reelIds()) === "[1,2]", 10000);
    await click('.timeline-block[data-clip-id="1"]');
    const ready = await waitFor("the first reel clip", async () => {
      const now = await media();
      return now && now.readyState >= 2 && now.src.includes("clip_1");
    }, 15000).catch(() => false);
    if ((await media())?.paused === false) await click('[aria-label="Pause (Space)"]');
    await waitFor("the pause", async () => (await media())?.paused === true, 5000).catch(() => {});
    check("the first reel clip is shown, paused", ready && (await media()).paused, await editorState());
    const before = await media();
    const unchanged = async () => {
      const now = await media();
      return now.paused && !now.muted && Math.abs(now.t - before.t) < 0.01 && JSON.stringify(await reelIds()) === "[1,2]";
    };

    // "Delete Clip" over the editor: the editor's keys do nothing; Space
    // presses the focused Cancel.
    await pointAt('.clip-card[data-clip-id="2"]');
    await click('.clip-card[data-clip-id="2"] .clip-action--delete');
    await waitFor("Delete Clip", async () => (await dialog()) === "Delete Clip", 5000);
    check("the question has its Cancel focused", (await focused()) === "Cancel", await focused());
    await shot("e2e-editor-delete-dialog");
    await press("m", Key.DELETE, Key.BACK_SPACE, Key.ARROW_RIGHT, Key.ARROW_LEFT, "i");
    check("M, Delete, Backspace, the arrows and I do nothing behind the question", await unchanged(), await editorState());
    await press(Key.SPACE);
    await waitFor("the question to close", async () => (await dialog()) === "", 5000).catch(() => {});
    check("Space presses the focused Cancel", (await dialog()) === "", await dialog());
    check("and the clip is neither played nor deleted", (await unchanged()) && (await cards()).includes(2), await editorState());

    // Escape cancels it.
    await click('.clip-card[data-clip-id="2"] .clip-action--delete');
    await waitFor("Delete Clip", async () => (await dialog()) === "Delete Clip", 5000);
    await press(Key.ESCAPE);
    await waitFor("the question to close", async () => (await dialog()) === "", 5000).catch(() => {});
    check("Escape cancels the question", (await dialog()) === "", await dialog());

    // "Delete Clips" over the ticked clips: the same; Enter presses Cancel.
    await click('button[aria-label="Manage clips (multi-select)"]');
    await waitFor("the ticks", () => script(`return !!document.querySelector('.clip-card[data-clip-id="2"] .clip-card__tick')`), 5000);
    await click('.clip-card[data-clip-id="2"] .clip-card__tick');
    await click(".manage-bar__delete");
    await waitFor("Delete Clips", async () => (await dialog()) === "Delete Clips", 5000);
    await press("m", Key.DELETE, Key.BACK_SPACE, Key.ARROW_RIGHT);
    check("the editor's keys do nothing behind Delete Clips", await unchanged(), await editorState());
    await shot("e2e-editor-delete-clips-dialog");
    await press(Key.ENTER);
    await waitFor("the question to close", async () => (await dialog()) === "", 5000).catch(() => {});
    check("Enter presses the focused Cancel, and nothing is deleted",
      (await dialog()) === "" && JSON.stringify((await cards()).sort()) === "[1,2]", await editorState());
    await script(`[...document.querySelectorAll(".manage-bar button")].find((b) => b.textContent === "Cancel").click()`);

    // Closed, the keys are the editor's again.
    await script(`document.activeElement?.blur()`);
    await press(Key.DELETE);
    const removed = await waitFor("the reel clip removed", async () => JSON.stringify(await reelIds()) === "[2]", 5000).catch(() => false);
    check("with no question open, Delete removes the selected reel clip", removed, await editorState());
    check("both clips are still in clips.db", library.all(dataDir).length === 2, JSON.stringify(library.all(dataDir).map((r) => r.id)));

    const problems = jsProblems();
    check("no js problems", problems.length === 0, problems.join("\n"));
  },
  library.editorSession(STORED_PROJECT),
);
