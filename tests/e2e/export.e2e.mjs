// e2e-timeout: 300
// e2e-desktop: --audio
// Separate audio tracks and the reel export in the real program: a clip
// with the recorded mix and two more audio streams ("Game", "Mic") plays
// its tracks beside the muted video in step with it, solo silences the
// other track, and the export dialog shows the real estimate and runs the
// real export (ffmpeg) of the reel with its tracks kept apart, named from
// " my/reel? ", with its progress, into the `exported` folder, which
// "Open Folder" hands to the file manager. A second export cancelled while
// ffmpeg encodes leaves nothing behind. A name that climbs out of the
// folder stays in it.
//   node export.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop --audio)
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

import { clipLibrary } from "./clip_library.mjs";
import { invokeInPage, runSession, waitFor } from "./harness.mjs";

const SECONDS = 30;
const library = clipLibrary({
  rows: (row) => [
    row(1, {
      match_id: "61001", hero_id: 1, event_type: "kill", duration_s: SECONDS, width: 1280, height: 720,
      events: [{ type: "kill", timestamp: 12 }], audio_tracks: null,
    }),
  ],
  media: { 1: { seconds: SECONDS, size: "1280x720", audio: ["Mix", "Game", "Mic"] } },
});

const probe = (file) =>
  JSON.parse(execFileSync("ffprobe", ["-v", "error", "-show_streams", "-show_format", "-of", "json", file], { encoding: "utf8" }));

await runSession(
  async ({ driver, check, dataDir, emit, opened, shot, jsProblems }) => {
    const { By, Key } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const click = (selector) => script(`document.querySelector(arguments[0]).click()`, selector);
    const clickNamed = (name) =>
      script(`const b = [...document.querySelectorAll("button")].find((e) => (e.getAttribute("aria-label") ?? e.textContent.trim()) === arguments[0]);
              if (!b) throw new Error("no button " + arguments[0]); b.click();`, name);
    const clocks = () =>
      script(`const v = document.querySelector(".editor-player__video");
              return { video: v.currentTime, paused: v.paused, muted: v.muted,
                       tracks: [...document.querySelectorAll("audio[data-track]")].map((a) => ({ label: a.dataset.track, t: a.currentTime, volume: a.volume, paused: a.paused, src: a.currentSrc })) };`);
    const exported = path.join(library.capture, "exported");

    await waitFor("the companion frame", () => script(`return !!document.querySelector(".companion-frame")`), 30000);
    await click('[data-track-id="desktop.nav.tab.highlights"]');
    await waitFor("the clip card", () => script(`return !!document.querySelector('.clip-card[data-clip-id="1"]')`), 15000);

    // Previewed, the clip's two tracks are cut out of it and play beside the video.
    await click('.clip-card[data-clip-id="1"]');
    const loaded = await waitFor("two playing tracks", async () => {
      const now = await clocks();
      return now.tracks.length === 2 && now.tracks.every((track) => !track.paused) && !now.paused;
    }, 30000).catch(() => false);
    const files = existsSync(path.join(library.clips, "tracks")) ? readdirSync(path.join(library.clips, "tracks")).sort() : [];
    const strips = await script(`return [...document.querySelectorAll(".editor-mixer__strip")].map((s) => s.dataset.track)`);
    check("the real clip_audio_tracks cuts two track files into clips/tracks, and the editor shows two strips",
      loaded && JSON.stringify(files) === JSON.stringify(["clip_1_t1.m4a", "clip_1_t2.m4a"]) && JSON.stringify(strips) === '["Game","Mic"]',
      JSON.stringify({ files, strips, clocks: await clocks() }));

    await clickNamed("Solo Mic");
    const soloed = await clocks();
    const volume = (label) => soloed.tracks.find((track) => track.label === label)?.volume;
    check("soloing Mic sets the game track's element volume to 0 and the video stays muted",
      volume("Game") === 0 && volume("Mic") === 1 && soloed.muted, JSON.stringify(soloed));

    // Five seconds of play. A loaded machine's media pipeline can stall: the
    // video says it plays while its time stands still. Once it has not moved
    // for 2 s the wait restarts playback, pause then play, as a player would,
    // and waits on.
    const start = (await clocks()).video;
    const buttonNamed = (name) =>
      script(`return [...document.querySelectorAll("button")].some((b) => b.getAttribute("aria-label") === arguments[0])`, name);
    const restartPlayback = async () => {
      await clickNamed("Pause (Space)");
      await waitFor("the paused video", async () => (await clocks()).paused && (await buttonNamed("Play (Space)")), 5000);
      await clickNamed("Play (Space)");
      await waitFor("the playing video", async () => !(await clocks()).paused, 5000);
    };
    let moved = { video: start, at: Date.now() };
    await waitFor("5 s of play", async () => {
      const now = await clocks();
      if (now.video !== moved.video || now.paused) moved = { video: now.video, at: Date.now() };
      else if (Date.now() - moved.at > 2000) {
        console.log(`the video stood at ${now.video} s for 2 s while playing; playback restarted`);
        await restartPlayback();
        moved = { video: now.video, at: Date.now() };
      }
      return now.video >= start + 5;
    }, 30000).catch(() => {});
    // The clocks are read in one script, but a loaded machine can still
    // catch a track in the second before its resync: the check takes the
    // first reading, within the next 6 s, where the sync has done its work
    // (a seek on a starved track is retried at most once a second).
    let after = await clocks();
    let drift = [];
    const deadline = Date.now() + 6000;
    for (;;) {
      drift = after.tracks.map((track) => Math.abs(track.t - after.video));
      if ((drift.length === 2 && drift.every((d) => d <= 0.15)) || Date.now() > deadline) break;
      await new Promise((r) => setTimeout(r, 100));
      after = await clocks();
    }
    check("after 5 s of play every track is within 0.15 s of the video",
      after.video >= start + 5 && drift.length === 2 && drift.every((d) => d <= 0.15), JSON.stringify({ drift, after }));
    await shot("e2e-export-tracks");

    // Into the reel and the dialog, with the program's own estimate.
    await script(`[...document.querySelectorAll(".editor-controls__add")].find((b) => b.textContent.includes("Add to Timeline")).click()`);
    await waitFor("edit mode", () => script(`return document.querySelector(".editor-section__body")?.dataset.mode === "edit"`), 5000);
    if (!(await clocks()).paused) await clickNamed("Pause (Space)");
    await clickNamed("Export");
    // The estimate exports a sample of the reel at each level first.
    await waitFor("the dialog's sizes", () => script(`return !!document.querySelector(".export-prompt") && !document.querySelector('[aria-label="Estimating"]')`), 60000)
      .catch(() => {});
    await driver.manage().setTimeouts({ script: 60000 });
    const real = await invokeInPage(driver, "clip_export_estimate", {
      spec: { clips: [{ filePath: library.file(1), segments: [{ start: 0, end: SECONDS }] }], filename: "estimate" },
    });
    await driver.manage().setTimeouts({ script: 10000 });
    // A few megabytes read with one decimal.
    const megabytes = (bytes) => `~${Number((bytes / 1e6).toFixed(1))} MB`;
    const sizes = await script(`return [...document.querySelectorAll(".export-prompt__card-size")].map((e) => e.textContent)`);
    // The recording is 720p, so every level keeps its height: a smaller
    // level is offered only when its size, as shown, differs from every
    // larger one's; Source always, last.
    const offered = [];
    for (const bytes of [real.value?.rawBytes, real.value?.smallBytes, real.value?.smallestBytes])
      if (offered.length === 0 || !offered.includes(megabytes(bytes))) offered.unshift(megabytes(bytes));
    // Two sample exports of one reel differ by a few kilobytes when the
    // encoder's threads are scheduled differently (a loaded machine), so a
    // size may round to its neighbour's tenth, and two levels that show one
    // size in one sample may show two in the other. So: every size shown is
    // near a level of the real estimate, they differ from each other, they
    // grow towards Source, and Source is last.
    const shownMegabytes = (text) => Number(/~([\d.]+) MB/.exec(text ?? "")?.[1] ?? NaN);
    const levels = [real.value?.smallestBytes, real.value?.smallBytes, real.value?.rawBytes].map((bytes) => bytes / 1e6);
    const near = (shown, level) => Math.abs(shown - level) <= Math.max(0.1, 0.05 * level) + 1e-9;
    const shown = sizes.map(shownMegabytes);
    const fits = shown.length >= 1 && shown.length <= 3 && shown.every((mb) => levels.some((level) => near(mb, level))) &&
      shown.every((mb, i) => i === 0 || mb > shown[i - 1]) && near(shown.at(-1), levels[2]);
    check("the dialog offers only the sizes that differ, from the real estimate",
      real.ok && real.value.sourceHeight <= real.value.smallestCapHeight && fits,
      JSON.stringify({ sizes, offered, real }));
    const facts = await script(`return document.querySelector(".export-prompt__facts").textContent`);
    check("the facts name the hero, the clip, the length and the match", facts === `Infernus · 1 clip · 0:${SECONDS} · 61001`, facts);

    // " my/reel? ", the tracks kept apart, and what the bar shows.
    const field = await driver.findElement(By.css(".export-prompt__name-field input"));
    await script(`const input = document.querySelector(".export-prompt__name-field input");
                  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, "");
                  input.dispatchEvent(new Event("input", { bubbles: true }));`);
    await field.sendKeys(" my/reel? ");
    await click(".export-prompt__separate input");
    await script(`
      window.__bar = [];
      window.__progress = [];
      window.__QM__.listen("export_progress", (p) => window.__progress.push(p));
      new MutationObserver(() => {
        const bar = document.querySelector('[role="progressbar"]');
        if (bar) window.__bar.push({ shown: Number(bar.getAttribute("aria-valuenow")), width: bar.firstElementChild?.style.width ?? "" });
      }).observe(document.body, { subtree: true, attributes: true, childList: true });`);
    await click(".export-prompt__actions .variant-primary");
    await waitFor("the first progress", () => script(`return window.__progress.length > 0`), 15000).catch(() => {});
    // The program reports whole percents, so only this event could draw 77.5 %.
    await emit("export_progress", { jobId: "export_0_999", percent: 77.5, stage: "encoding" });
    const completed = await waitFor("Export Complete!", () => script(`return document.body.textContent.includes("Export Complete!")`), 120000)
      .catch(() => false);
    const bar = await script(`return window.__bar`);
    const progress = await script(`return window.__progress`);
    const jobs = [...new Set(progress.map((p) => p.jobId))];
    check("real export_progress moves the bar, and one of another job id does not",
      completed && bar.some(({ shown }) => shown > 0 && shown < 100) && !bar.some(({ width }) => width === "77.5%") && jobs.length === 2,
      JSON.stringify({ bar: [...new Set(bar.map(({ shown, width }) => `${shown}/${width}`))], jobs }));
    await shot("e2e-export-complete");

    const output = path.join(exported, "my_reel_.mp4");
    const shownName = await script(`return document.querySelector(".render-overlay__file")?.textContent ?? ""`);
    let media = null;
    try {
      media = existsSync(output) ? probe(output) : null;
    } catch (error) {
      media = { error: String(error) };
    }
    const audio = (media?.streams ?? []).filter((stream) => stream.codec_type === "audio").map((stream) => stream.tags?.handler_name ?? stream.tags?.title);
    const duration = Number(media?.format?.duration);
    check("the file named after \"my_reel_\" in exported holds the reel's length and the mix with both tracks",
      shownName === "my_reel_.mp4" && Math.abs(duration - SECONDS) < 0.2 && JSON.stringify(audio) === '["Mix","Game","Mic"]',
      JSON.stringify({ shownName, duration, audio, files: existsSync(exported) ? readdirSync(exported) : [] }));

    await clickNamed("Open Folder");
    const handed = await waitFor("the opener", () => opened().some((argv) => argv.includes(exported)), 10000).catch(() => false);
    check("Open Folder hands the exported folder to the file manager", handed, JSON.stringify(opened()));
    await clickNamed("Done");

    // Cancel while the encoder runs: the bar goes, ffmpeg goes, the partial
    // file goes, and nothing claims the reel was saved. (The tracks kept
    // apart ask for the mix, so the reel is encoded, not joined by copying.)
    const ffmpegWriting = (name) =>
      readdirSync("/proc").filter((pid) => /^\d+$/.test(pid)).some((pid) => {
        try {
          const argv = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
          return path.basename(argv[0]) === "ffmpeg" && argv.some((arg) => arg.endsWith(name));
        } catch {
          return false;
        }
      });
    await script(`window.__progress = []; window.__ended = [];
                  window.__QM__.listen("export_done", (p) => window.__ended.push(p));
                  window.__QM__.listen("export_failed", (p) => window.__ended.push(p));`);
    await clickNamed("Export");
    await waitFor("the dialog", () => script(`return !!document.querySelector(".export-prompt")`), 15000);
    await script(`const input = document.querySelector(".export-prompt__name-field input");
                  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, "");
                  input.dispatchEvent(new Event("input", { bubbles: true }));`);
    await driver.findElement(By.css(".export-prompt__name-field input")).sendKeys("cancelled");
    await click(".export-prompt__separate input");
    await click(".export-prompt__actions .variant-primary");
    const encoding = await waitFor("the encoder under way", async () =>
      (await script(`return window.__progress.some((p) => p.percent > 0)`)) && ffmpegWriting("cancelled.mp4"), 60000).catch(() => false);
    const cancelledJob = await script(`return window.__progress.find((p) => p.percent > 0)?.jobId ?? null`);
    await shot("e2e-export-progress");
    await clickNamed("Cancel");
    const overlayGone = await waitFor("the overlay gone", () => script(`return !document.querySelector(".render-overlay")`), 5000).catch(() => false);
    const stopped = await waitFor("ffmpeg ended", () => !ffmpegWriting("cancelled.mp4"), 10000).catch(() => false);
    const partial = path.join(exported, "cancelled.mp4");
    await waitFor("the partial file removed", () => !existsSync(partial), 5000).catch(() => {});
    const outcomes = await script(`return window.__ended.filter((p) => p.jobId === arguments[0])`, cancelledJob);
    const afterCancel = await script(`return { mode: document.querySelector(".editor-section__body")?.dataset.mode,
                                              reel: document.querySelectorAll(".timeline-block").length }`);
    check("Cancel mid-export closes the bar, ends ffmpeg, removes the partial file, sends no outcome, and leaves the reel in the editor",
      encoding && cancelledJob !== null && overlayGone && stopped && !existsSync(partial) && outcomes.length === 0 &&
        afterCancel.mode === "edit" && afterCancel.reel === 1,
      JSON.stringify({ encoding, cancelledJob, overlayGone, stopped, partial: existsSync(partial), outcomes, afterCancel,
        files: existsSync(exported) ? readdirSync(exported) : [] }));

    // A name that climbs out of the folder, sent as any page could send it.
    await script(`window.__done = []; window.__QM__.listen("export_done", (p) => window.__done.push(p)); window.__QM__.listen("export_failed", (p) => window.__done.push(p));`);
    const climbing = await invokeInPage(driver, "clip_export", {
      spec: { clips: [{ filePath: library.file(1), segments: [{ start: 0, end: 2 }] }], filename: "../x" },
    });
    let ended = null;
    await waitFor("the climbing export", async () =>
      (ended = await script(`return window.__done.find((p) => p.jobId === arguments[0]) ?? null`, climbing.value)) !== null, 60000).catch(() => {});
    const landed = ended?.outputPath ? path.dirname(ended.outputPath) : null;
    const outside = [library.capture, library.clips, path.dirname(library.capture)].flatMap((folder) =>
      readdirSync(folder).filter((name) => /^_?x(_\d+)?\.mp4$/.test(name)).map((name) => path.join(folder, name)));
    check("a clip_export named \"../x\" through the bridge writes into exported and nowhere else",
      climbing.ok && landed === exported && existsSync(ended.outputPath) && outside.length === 0, JSON.stringify({ climbing, ended, outside }));

    const problems = jsProblems();
    check("no js problems", problems.length === 0, problems.join("\n"));
  },
  { dataDir: library.seed, setup: (context) => library.make(context), backend: library.backend },
);
