// e2e-timeout: 240
// The clip editor in the real program over a real capture folder: a clip
// previewed and played from the local-media scheme, seeking in it, adding
// it to the timeline, marking two segments with I and O, segment playback
// skipping the gap, undo, the autosaved project in clips.db (with the
// stored entry whose segments ran backwards saved clean), a real mouse
// drag reordering the timeline, a top clip of the current match page
// opening that clip through its "?clipId" link, and a file no decoder takes.
//   node editor.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop --audio)
// e2e-desktop: --audio
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import path from "node:path";

import { clipLibrary } from "./clip_library.mjs";
import { runSession, waitFor } from "./harness.mjs";

const library = clipLibrary({
  rows: (row) => [
    row(1, { match_id: "52001", hero_id: 1, event_type: "kill", duration_s: 10, events: [{ type: "kill", timestamp: 4 }], impact_score: 400 }),
    row(2, { match_id: "52001", hero_id: 6, event_type: "assist", duration_s: 4, events: [{ type: "assist", timestamp: 1 }], impact_score: 200 }),
    row(3, { match_id: null, hero_id: 15, event_type: "manual", duration_s: 3, thumbnail_path: null }),
  ],
  media: { 1: { seconds: 10 }, 2: { seconds: 4 }, 3: { garbage: true } },
});

// The stored project names clip 2 with segments that run backwards.
const STORED_PROJECT = { clips: [{ clipId: 2, segments: [{ start: 3, end: 1 }] }] };

const xdotool = (...args) => execFileSync("xdotool", args.map(String), { encoding: "utf8" }).trim();
// The sound server's streams, for a failure's detail: a playback that stands
// still with its data at hand waits on the audio output, which paces it.
const soundStreams = () => {
  try {
    return execFileSync("pactl", ["list", "short", "sink-inputs"], { encoding: "utf8", timeout: 5000 }).trim() || "no streams";
  } catch (error) {
    return `pactl: ${String(error.message).split("\n")[0]}`;
  }
};

await runSession(
  async ({ driver, check, dataDir, shot, jsProblems }) => {
    const { Key } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const click = (selector) => script(`document.querySelector(arguments[0]).click()`, selector);
    const clickLabelled = (label) =>
      script(`const b = document.querySelector('[aria-label="' + arguments[0] + '"]'); if (!b) throw new Error("no " + arguments[0]); b.click();`, label);
    const media = () =>
      script(`const v = document.querySelector(".editor-player__video");
              return v ? { t: v.currentTime, paused: v.paused, readyState: v.readyState, src: v.currentSrc, duration: v.duration, error: v.error?.code ?? null } : null;`);
    const keys = (...sequence) => driver.actions().sendKeys(...sequence).perform();
    const reelIds = () => script(`return [...document.querySelectorAll(".timeline-block")].map((b) => Number(b.dataset.clipId))`);
    const segments = (id) =>
      script(`return [...document.querySelectorAll('.timeline-block[data-clip-id="' + arguments[0] + '"] .timeline-block__segment')]
                .map((s) => s.classList.contains("is-open") ? "open" : "closed")`, id);
    const status = () => script(`return document.querySelector(".editor-controls__status")?.textContent ?? ""`);
    const playing = async () => (await media())?.paused === false;
    // A click on the timeline's ruler at `seconds` into the clip at `index`.
    const seekOnTimeline = async (seconds) => {
      await script(`
        const ruler = document.querySelector(".editor-timeline__ruler");
        const area = document.querySelector(".editor-timeline__area");
        const block = document.querySelector(".timeline-block.is-selected");
        const left = block.getBoundingClientRect().left - area.getBoundingClientRect().left + area.scrollLeft;
        const scale = block.getBoundingClientRect().width / arguments[1];
        const x = area.getBoundingClientRect().left - area.scrollLeft + left + arguments[0] * scale;
        ruler.dispatchEvent(new MouseEvent("click", { bubbles: true, clientX: x, clientY: ruler.getBoundingClientRect().top + 2 }));`,
        seconds, 10);
      return waitFor(`the player at ${seconds} s`, async () => {
        const now = await media();
        return now && Math.abs(now.t - seconds) < 0.05 && now.readyState >= 2;
      }, 10000).catch(() => false);
    };
    await waitFor("the companion frame", () => script(`return !!document.querySelector(".companion-frame")`), 30000);
    await click('[data-track-id="desktop.nav.tab.highlights"]');
    await waitFor("the clip cards", () => script(`return document.querySelectorAll(".clip-card").length === 3`), 15000);
    const restored = await waitFor("the stored reel", async () => JSON.stringify(await reelIds()) === "[2]", 10000).catch(() => false);
    check("the stored project's clip is on the timeline, its backwards segments read as the whole clip",
      restored && JSON.stringify(await segments(2)) === '["closed"]', JSON.stringify({ reel: await reelIds(), segments: await segments(2) }));

    // Preview: the first card plays from the media scheme.
    await click('.clip-card[data-clip-id="1"]');
    const started = await waitFor("the preview to play", async () => (await media())?.t > 0.3 && (await playing()), 15000).catch(() => false);
    const preview = await media();
    check("clicking the first card previews it and the video plays", started && /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{64}\/%2F/.test(preview.src),
      `${JSON.stringify(preview)} sound: ${soundStreams()}`);

    // Seeking to 8 s over the scheme.
    await script(`
      const video = document.querySelector(".editor-player__video");
      window.__seeked = false;
      video.addEventListener("seeked", () => { window.__seeked = true; }, { once: true });
      const slider = document.querySelector('.editor-controls__slider input[aria-label="Seek"]');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(slider, "8");
      slider.dispatchEvent(new Event("input", { bubbles: true }));`);
    const seeked = await waitFor("the seek to 8 s", async () => (await script(`return window.__seeked`)) && (await media()).readyState >= 2, 10000).catch(() => false);
    const afterSeek = await media();
    check("seeking to 8 s works over the scheme: seeked fires, readyState at least 2", seeked && afterSeek.t >= 7.9, JSON.stringify(afterSeek));
    await shot("e2e-editor-preview");

    // Edit mode: "Add to Timeline", then pause.
    await script(`[...document.querySelectorAll(".editor-controls__add")].find((b) => b.textContent.includes("Add to Timeline")).click()`);
    await waitFor("edit mode", () => script(`return document.querySelector(".editor-section__body")?.dataset.mode === "edit"`), 5000);
    check("Add to Timeline enters edit mode with the clip last on the timeline", JSON.stringify(await reelIds()) === "[2,1]", JSON.stringify(await reelIds()));
    if (await playing()) await clickLabelled("Pause (Space)");
    await waitFor("the pause", async () => !(await playing()), 5000).catch(() => {});

    // I and O at 1 s and 3 s, then at 6 s and 8 s.
    for (const [at, key] of [[1, "i"], [3, "o"], [6, "i"], [8, "o"]]) {
      const there = await seekOnTimeline(at);
      if (!there) check(`the timeline click reaches ${at} s`, false, JSON.stringify(await media()));
      await keys(key);
    }
    const marked = await waitFor("two segments", async () => (await status()) === "2 segments", 5000).catch(() => false);
    check("I and O at 1 s and 3 s, then 6 s and 8 s give two segments", marked && JSON.stringify(await segments(1)) === '["closed","closed"]',
      JSON.stringify({ status: await status(), segments: await segments(1) }));

    // Playing from the start skips the gap between them.
    await seekOnTimeline(0.2);
    await script(`
      window.__samples = [];
      const video = document.querySelector(".editor-player__video");
      window.__sampler = setInterval(() => window.__samples.push(video.currentTime), 100);
`);
    await keys(Key.SPACE);
    const finished = await waitFor("the playback to finish", async () => {
      const now = await media();
      return now && now.paused && now.t > 7.5;
    }, 20000).catch(() => false);
    const samples = await script(`clearInterval(window.__sampler); return window.__samples`);
    const inGap = samples.filter((t) => t > 3.2 && t < 5.8);
    const reached = samples.some((t) => t > 6.5) && samples.some((t) => t > 1 && t < 3);
    check("during play the time never falls inside the gap (3.2, 5.8), and playback ends after the second segment",
      finished && reached && inGap.length === 0, JSON.stringify({ finished, inGap, media: await media(), sound: soundStreams(), samples: samples.map((t) => t.toFixed(2)).join(" ") }));
    await shot("e2e-editor-segments");

    // Ctrl+Z takes the last mark back; the autosave stores what is left.
    await driver.actions().keyDown(Key.CONTROL).sendKeys("z").keyUp(Key.CONTROL).perform();
    await waitFor("the undo", async () => JSON.stringify(await segments(1)) === '["closed","open"]', 5000).catch(() => {});
    check("Ctrl+Z removes the last segment", JSON.stringify(await segments(1)) === '["closed","open"]', JSON.stringify(await segments(1)));
    let saved = null;
    const wanted = (project) =>
      project?.clips?.length === 2 &&
      project.clips[0].clipId === 2 &&
      JSON.stringify(project.clips[0].segments) === JSON.stringify([{ start: 0, end: 4 }]) &&
      project.clips[1].clipId === 1 &&
      project.clips[1].segments.length === 1 &&
      Math.abs(project.clips[1].segments[0].start - 1) < 0.05 &&
      Math.abs(project.clips[1].segments[0].end - 3) < 0.05;
    await waitFor("the saved project", () => wanted((saved = library.setting(dataDir, "editor_project"))), 10000).catch(() => {});
    check("after the autosave clips.db holds the remaining segment and the stored clip in its clean whole-clip form", wanted(saved), JSON.stringify(saved));

    // A real drag of the second block onto the first.
    const blocks = await script(`
      const chrome = { x: window.screenX + (window.outerWidth - window.innerWidth) / 2, y: window.screenY + window.outerHeight - window.innerHeight };
      return [...document.querySelectorAll(".timeline-block")].map((b) => {
        const r = b.getBoundingClientRect();
        return { x: Math.round(chrome.x + r.left + r.width / 2), y: Math.round(chrome.y + r.top + r.height / 2), top: Math.round(chrome.y + r.top + 6) };
      });`);
    const [first, second] = blocks;
    const moves = [];
    for (let step = 1; step <= 20; step++) moves.push("mousemove", Math.round(second.x + ((first.x - second.x) * step) / 20), second.top, "sleep", "0.05");
    xdotool("mousemove", second.x, second.top, "sleep", "0.3", "mousedown", "1", "sleep", "0.2", ...moves, "sleep", "0.5",
      "mousemove", first.x, first.top + 2, "sleep", "0.5", "mouseup", "1");
    const reordered = await waitFor("the reordered reel", async () => JSON.stringify(await reelIds()) === "[1,2]", 10000).catch(() => false);
    check("an xdotool drag of the second block onto the first reorders the reel", reordered, JSON.stringify({ reel: await reelIds(), blocks }));
    await shot("e2e-editor-reordered");

    // The current match page's top clips link "/highlights?clipId=2", which opens that clip in preview.
    await click('[data-track-id="desktop.nav.tab.lobby"]');
    const listed = await waitFor("the top clip", () => script(`return !!document.querySelector('.top-clip[data-clip-id="2"]')`), 15000).catch(() => false);
    if (listed) await click('.top-clip[data-clip-id="2"]');
    const linked = await waitFor("the linked preview", async () =>
      (await script(`return document.querySelector(".editor-section__body")?.dataset.mode === "preview"
                      && !!document.querySelector('.clip-card.is-selected[data-clip-id="2"]')`)) && (await media())?.src.includes("clip_2.mp4"),
      15000).catch(() => false);
    check("a top clip of the current match page opens that clip in preview", listed && linked,
      JSON.stringify({ listed, media: await media(), route: await script(`return location.hash || location.pathname`) }));

    // A file no decoder takes says so instead of loading for ever.
    await click('.clip-card[data-clip-id="3"]');
    const failureText = () => script(`return document.querySelector(".editor-player__failed")?.textContent ?? ""`);
    await waitFor("the failure", async () => (await failureText()) !== "", 15000).catch(() => {});
    const failed = await failureText();
    check("a clip the web view cannot decode shows that it could not be played, with its file name",
      String(failed).includes("This clip could not be played") && String(failed).includes("clip_3.mp4"), String(failed));
    await shot("e2e-editor-failed");

    const problems = jsProblems();
    check("no js problems", problems.length === 0, problems.join("\n"));
  },
  library.editorSession(STORED_PROJECT),
);
