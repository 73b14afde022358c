// e2e-desktop: --audio
// The highlights library in the real program over a real capture folder:
// thumbnails through the local-media scheme (and its refusals as the page
// meets them), the first visit's backfill giving the unprobed clip its
// thumbnail, the grouped layout with the match strip, a card's actions
// drawn under the pointer and reached from the card with Tab, Copy onto the
// X clipboard, favourite, rename and delete reaching clips.db and the disk,
// manage mode's bulk delete, and a real clip saved through the record key
// arriving first.
//   node library.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop --audio)
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import http from "node:http";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { clipLibrary } from "./clip_library.mjs";
import { invokeInPage, runSession, waitFor } from "./harness.mjs";

const library = clipLibrary();

// The page an ad surface shows: an outside page in a child view of the
// main window. It tries to read a clip's thumbnail and its video through
// the media scheme and says what came of it.
const adFrame = http.createServer((req, res) => {
  const url = new URL(req.url, "http://frame.invalid");
  if (url.pathname === "/report") {
    adFrame.reports.push(Object.fromEntries(url.searchParams));
    res.end();
    return;
  }
  const media = (file) => `qm-asset://localhost/${encodeURIComponent(file)}`;
  res.writeHead(200, { "content-type": "text/html" });
  res.end(`<!doctype html><img id="thumb"><script>
    const report = (what, ok) => fetch("/report?" + new URLSearchParams({ what, ok }));
    const img = document.getElementById("thumb");
    img.onload = () => report("img", img.naturalWidth > 0);
    img.onerror = () => report("img", false);
    img.src = ${JSON.stringify(media(library.thumb(2)))};
    fetch(${JSON.stringify(media(library.file(2)))}).then((r) => report("fetch", r.ok), () => report("fetch", false));
  </script>`);
});
adFrame.reports = [];
await new Promise((resolve) => adFrame.listen(0, "127.0.0.1", resolve));

await runSession(
  async ({ driver, check, dataDir, game, sessionLog, shot, jsProblems }) => {
    const { By, Key } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const cardIds = () => script(`return [...document.querySelectorAll(".clip-card")].map((c) => Number(c.dataset.clipId))`);
    const card = (id) => `.clip-card[data-clip-id="${id}"]`;
    // A grid card draws its actions while the pointer is on it: the pointer
    // goes to the card, then presses the action where it is drawn.
    const clickIn = async (id, label) => {
      await driver.actions().move({ origin: await driver.findElement(By.css(card(id))) }).perform();
      const button = await script(
        `const b = [...document.querySelectorAll(arguments[0] + " .clip-action")].find((e) => e.textContent.trim() === arguments[1]);
         if (!b) throw new Error("no " + arguments[1] + " on " + arguments[0]); return b;`,
        card(id), label);
      await button.click();
    };
    const press = (...keys) => driver.actions().sendKeys(...keys).perform();
    // The focused element's text, whether it is drawn and the card it is in.
    const focusedAction = () => script(`const e = document.activeElement;
      return { text: e?.textContent.trim(), drawn: (e?.getBoundingClientRect().width ?? 0) > 0, card: e?.closest(".clip-card")?.dataset.clipId };`);
    const confirmDialog = () =>
      script(`[...document.querySelectorAll("[role=alertdialog] button")].find((b) => b.textContent === "Delete").click()`);
    // The card's picture, once it has settled: drawn, failed or none.
    const picture = (id) =>
      script(`const img = document.querySelector(arguments[0] + " img.clip-card__thumb-img");
              return img ? { src: img.src, complete: img.complete, width: img.naturalWidth } : null;`, card(id));
    const drawn = async (id) => ((await picture(id)) ?? {}).width > 0;
    const row = (id) => library.row(dataDir, id);

    await waitFor("the companion frame", () => script(`return !!document.querySelector(".companion-frame")`), 30000);
    await script(`document.querySelector('[data-track-id="desktop.nav.tab.highlights"]').click()`);
    await waitFor("the highlights page", () => script(`return !!document.querySelector('[data-route="/highlights"]')`), 10000);
    await waitFor("four clip cards", async () => (await cardIds()).length === 4, 15000).catch(() => {});
    check("the library shows its four clips", (await cardIds()).length === 4, JSON.stringify(await cardIds()));

    // Thumbnails come through the media scheme.
    const seeded = await waitFor("the seeded thumbnails", async () => (await drawn(1)) && (await drawn(2)) && (await drawn(3)), 15000)
      .catch(() => false);
    const first = await picture(1);
    check("the three seeded thumbnails load from the media scheme", seeded && first?.src.startsWith("qm-asset://localhost/"),
      JSON.stringify(first));

    // The first visit's backfill probes the clip made by hand and the card shows its new thumbnail.
    const backfilled = await waitFor("the backfilled thumbnail", () => drawn(4), 30000).catch(() => false);
    let probed = null;
    await waitFor("the probed row", () => (probed = row(4))?.thumbnail_path, 10000).catch(() => {});
    check("the first visit's backfill gives the unprobed clip a thumbnail the card shows",
      backfilled && probed?.thumbnail_path && existsSync(probed.thumbnail_path) && probed.duration_s > 0,
      JSON.stringify({ probed, shown: await picture(4) }));

    // The scheme refuses what the page may not read, as an <img> meets it.
    const loads = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const load = (file) => new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve(img.naturalWidth > 0);
        img.onerror = () => resolve(false);
        img.src = window.__QM__.fileUrl(file);
      });
      Promise.all(arguments[0].map(load)).then(done);`, [library.thumb(1), library.refused.beside, library.refused.linked]);
    check("a picture beside the capture folder and one behind a link out of it do not load; a clip's does",
      JSON.stringify(loads) === "[true,false,false]", JSON.stringify(loads));
    const video = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const video = document.createElement("video");
      video.muted = true;
      video.onloadedmetadata = () => done({ readyState: video.readyState, duration: video.duration });
      video.onerror = () => done({ error: video.error?.code, message: video.error?.message });
      setTimeout(() => done({ timeout: true, readyState: video.readyState, networkState: video.networkState }), 8000);
      video.src = window.__QM__.fileUrl(arguments[0]);`,
      library.file(2));
    // What the web view can decode is its own affair; the scheme serves the element's requests.
    const servedVideo = `media served (20`;
    const videoPath = encodeURIComponent(library.file(2));
    const served = await waitFor("the video's request served", () =>
      sessionLog().split("\n").some((line) => line.includes(servedVideo) && line.includes(videoPath)), 10000).catch(() => false);
    check("the page's media element gets a clip's video from the scheme", served, JSON.stringify(video));

    // An outside page in an ad surface's child view gets none of it.
    const shown = await invokeInPage(driver, "ad_surface_update", { slot: "med_rect", x: 10, y: 10, w: 300, h: 250, visible: true });
    await waitFor("the ad frame's reports", () => adFrame.reports.length >= 2, 20000).catch(() => {});
    const reports = Object.fromEntries(adFrame.reports.map((entry) => [entry.what, entry.ok]));
    check("an outside page in a child view reads no clip through the media scheme",
      shown.ok && reports.img === "false" && reports.fetch === "false", JSON.stringify({ shown, reports: adFrame.reports }));
    await invokeInPage(driver, "ad_surface_update", { slot: "med_rect", x: 10, y: 10, w: 300, h: 250, visible: false });

    // Grouped by match, with the other clips last and the match's events on its strip.
    const groups = await script(`return [...document.querySelectorAll(".clip-group__title")].map((e) => e.textContent)`);
    check("the grouped layout shows two matches and Other clips",
      JSON.stringify(groups) === JSON.stringify(["Match 31001", "Match 31002", "Other clips"]), JSON.stringify(groups));
    await script(`document.querySelector(arguments[0]).click()`, card(1));
    await waitFor("the selected clip's window", () => script(`return !!document.querySelector(".match-strip__window")`), 10000)
      .catch(() => {});
    const lit = await script(`return [...document.querySelectorAll('[data-match-id="31001"] .match-strip__marker')].map((m) => m.dataset.lit)`);
    check("selecting a clip without an offset lights the match's events it lines up with",
      JSON.stringify(lit) === JSON.stringify(["false", "true", "true", "false"]), JSON.stringify(lit));
    await shot("e2e-highlights-library");

    // At rest a card draws no action; under the pointer it draws all six.
    const drawnActions = (id) => script(`return [...document.querySelectorAll(arguments[0] + " .clip-action")]
      .filter((b) => b.getBoundingClientRect().width > 0).length`, card(id));
    await driver.actions().move({ x: 2, y: 2 }).perform();
    const atRest = await drawnActions(2);
    await driver.actions().move({ origin: await driver.findElement(By.css(card(2))) }).perform();
    const underPointer = await drawnActions(2);
    check("a card draws its six actions under the pointer and none at rest", atRest === 0 && underPointer === 6,
      JSON.stringify({ atRest, underPointer }));
    // The keyboard reaches each of them from the card, drawn while the focus is in it.
    await driver.actions().move({ x: 2, y: 2 }).perform();
    await script(`document.querySelector(arguments[0]).focus()`, card(2));
    const reached = [];
    for (let n = 0; n < 6; n += 1) {
      await press(Key.TAB);
      reached.push(await focusedAction());
    }
    check("Tab from a card goes through its six actions, each drawn",
      JSON.stringify(reached.map((e) => e.text)) === JSON.stringify(["Favourite", "Rename", "Timeline", "Folder", "Copy", "Delete"]) &&
        reached.every((e) => e.drawn && e.card === "2"), JSON.stringify(reached));
    await script(`document.activeElement?.blur()`);

    // Copy puts the clip's file on the X clipboard.
    await clickIn(1, "Copy");
    await waitFor("Copied", () => script(`return [...document.querySelectorAll(arguments[0] + " .clip-action")].some((b) => b.textContent.trim() === "Copied")`, card(1)), 10000)
      .catch(() => {});
    let uri = "";
    try {
      uri = execFileSync("xclip", ["-selection", "clipboard", "-t", "text/uri-list", "-o"], { encoding: "utf8", timeout: 5000 }).trim();
    } catch (error) {
      uri = `xclip failed: ${error.message}`;
    }
    check("Copy puts the clip's file:// URI on the clipboard", uri.startsWith("file://") && fileURLToPath(uri.split(/\r?\n/)[0]) === library.file(1), uri);

    // Favourite, rename and delete reach clips.db and the disk.
    await clickIn(2, "Favourite");
    check("favourite stores pinned", await waitFor("pinned", () => row(2)?.pinned === 1, 10000).catch(() => false), JSON.stringify(row(2)));
    await clickIn(3, "Rename");
    const field = await driver.findElement(By.css(`${card(3)} .clip-card__rename`));
    await field.sendKeys("Ranked comeback", Key.ENTER);
    check("rename stores the title", await waitFor("the title", () => row(3)?.title === "Ranked comeback", 10000).catch(() => false),
      JSON.stringify(row(3)));
    check("the card shows the new title", (await script(`return document.querySelector(arguments[0] + " .clip-card__name")?.textContent`, card(3))) === "Ranked comeback");
    const third = { file: library.file(3), thumb: library.thumb(3) };
    await clickIn(3, "Delete");
    await confirmDialog();
    const gone = await waitFor("clip 3 gone", async () =>
      row(3) === null && !existsSync(third.file) && !existsSync(third.thumb) && !(await cardIds()).includes(3), 10000).catch(() => false);
    check("delete removes the row, the video, the thumbnail and the card", gone,
      JSON.stringify({ cards: await cardIds(), row: row(3), file: existsSync(third.file), thumb: existsSync(third.thumb) }));

    // Manage mode deletes two at once.
    await script(`document.querySelector('[aria-label="Manage clips (multi-select)"]').click()`);
    for (const id of [1, 4]) await script(`document.querySelector(arguments[0] + " .clip-card__tick").click()`, card(id));
    await shot("e2e-highlights-manage");
    await script(`document.querySelector(".manage-bar__delete").click()`);
    await confirmDialog();
    const bulk = await waitFor("clips 1 and 4 gone", async () =>
      row(1) === null && row(4) === null && JSON.stringify(await cardIds()) === "[2]", 10000).catch(() => false);
    check("manage mode deletes the two ticked clips and their files", bulk && !existsSync(library.file(1)) && !existsSync(library.file(4)),
      JSON.stringify(library.all(dataDir).map((r) => r.id)));
    check("the gallery shows what is left", JSON.stringify(await cardIds()) === "[2]", JSON.stringify(await cardIds()));

    // With the game running, the record key's road through the bridge: the
    // first press starts a manual recording, the second saves it as a clip,
    // whose clip_saved puts its card first while the page is shown.
    const route = () => script(`return document.querySelector(".frame-main [data-route]")?.dataset.route`);
    await game.start("hideout");
    // The hideout is no match: the frame stays on the clips.
    await waitFor("the game's hideout in the live state", async () => (await invokeInPage(driver, "get_live")).value?.attached === true, 30000)
      .catch(() => {});
    check("the hideout leaves the page where it is", (await route()) === "/highlights", String(await route()));
    await waitFor("the highlights page again", async () => (await cardIds()).length === 1, 10000);
    const started = await invokeInPage(driver, "capture_save_clip");
    const recording = await waitFor("the manual recording", () => /manual recording started/.test(sessionLog()), 30000).catch(() => false);
    check("the first record-key press starts a manual recording", started.ok && recording, JSON.stringify(started));
    await new Promise((resolve) => setTimeout(resolve, 3000));
    const saved = await invokeInPage(driver, "capture_save_clip");
    const arrived = await waitFor("the saved clip's card", async () => {
      const ids = await cardIds();
      return ids.length === 2 && ids[0] !== 2;
    }, 60000).catch(() => false);
    const newest = (await cardIds())[0];
    let stored = null;
    if (newest !== undefined) await waitFor("the saved row", () => (stored = row(newest)), 10000).catch(() => {});
    check("the second press saves a real clip whose card comes first",
      saved.ok && arrived && stored?.event_type === "manual" && existsSync(stored.file_path),
      JSON.stringify({ saved, ids: await cardIds(), stored }) +
        "\n" + sessionLog().split("\n").filter((line) => /capture::(triggers|engine)/.test(line)).slice(-20).join("\n"));
    await waitFor("the new clip's thumbnail", () => drawn(newest), 15000).catch(() => {});

    await shot("e2e-highlights-after");
    const problems = jsProblems();
    check("no js problems", problems.length === 0, problems.join("\n"));
  },
  {
    // Recording stays on while the game runs only with highlights on; the
    // ad surfaces are on, showing the frame above.
    dataDir: {
      ...library.seed,
      settings: { ...library.seed.settings, preferences: { highlights: { enabled: true }, general: { adsEnabled: true } } },
    },
    env: { QUILLMARSH_AD_FRAME_BASE: `http://127.0.0.1:${adFrame.address().port}/frame.html` },
    setup: (context) => library.make(context),
    backend: library.backend,
  },

);
