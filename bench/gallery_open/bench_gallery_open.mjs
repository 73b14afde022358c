// The highlights gallery in the real program over a library of 20,000
// clips: how long a visit takes from the tab's click to the first cards
// with the whole library counted, the longest frame the page misses on the
// way, and what each visit leaves in memory (the program's and the web
// view's resident sets after the last of 20 visits, against the first);
// then the frames of a scroll through the gallery (a steady scroll from
// the top, a jump to the middle and scrolling on, a jump to the end, and a
// second at rest after it) with the frames a second over the whole scroll,
// the main thread's time a frame for repainting the area with nothing new
// drawn, and the web view's resident set after it.
// The reference, in the same run, is the same visit and scroll over 40
// clips: its scroll starts again at the top whenever it reaches the end,
// so each of its frames moves the area as far as the large library's do,
// and after its first pass every picture and match strip it draws is one
// the page has already loaded. Every clip has its thumbnail where the
// program makes them (a 320 px wide JPEG in the capture folder's
// clips/thumbs), so each card loads and decodes a picture as a player's
// does; the pictures are a few hundred made by ffmpeg, each clip's file a
// hard link to one of them.
//   node bench/gallery_open/bench_gallery_open.mjs [program]
// It starts itself again inside scripts/with-desktop; the program defaults
// to build/quillmarsh-rarivuzaz. Two variables help to find what a frame
// costs: QM_TRY_CSS, a style sheet laid over the page before each scroll
// (".clip-card { visibility: hidden }" tells what painting the cards
// takes), and QM_GALLERY_SHOTS, a folder the run's last step keeps
// screenshots in.
import { execFileSync } from "node:child_process";
import { linkSync, mkdirSync, readFileSync, readdirSync, readlinkSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { rerunOnDesktop } from "../program_on_desktop.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");

if (!process.env.QM_DESKTOP_INNER) rerunOnDesktop("gallery_open", import.meta.url, process.argv[2]);

const { desktopShot, invokeInPage, runSession, waitFor } = await import("../../tests/e2e/harness.mjs");
const { sqlLiteral } = await import("../../tests/e2e/seed.mjs");

const SMALL = 40;
const LARGE = 20000;
const VISITS = 20;
// Frames of the repaint with nothing new drawn.
const REPAINT_FRAMES = 240;
const KINDS = ["kill", "assist", "death", "ult", "parry", "burst", "rejuv", "manual"];
// The pictures the thumbnails are links to: more than the page ever shows
// at once.
const PICTURES = 240;
const HEROES = Array.from({ length: 30 }, (_, i) => ({ id: i + 1, name: `Hero ${i + 1}`, class_name: `hero_${i + 1}`, images: {}, player_selectable: true }));

// The desktop's Videos folder and the capture folder below it, as a
// player's are by default (HOME is the desktop's own).
const videos = path.join(process.env.HOME ?? "/nonexistent", "Videos");
const clipsFolder = path.join(videos, "Quillmarsh", "clips");
const thumbsFolder = path.join(clipsFolder, "thumbs");
const stemOf = (id, now) => `clip_${id}_${now - id * 90000}`;

// A clip as the store keeps one after its first visit: every field filled,
// two markers and a score with its breakdown, so no backfill runs.
function clipRow(id, now) {
  const kind = KINDS[id % KINDS.length];
  const breakdown = {
    factors: [{ key: kind, label: "Kill", detail: "2 in 5.0s", points: 300 }, { key: "streak", label: "Streak", points: 120 }],
    base: 420, multiplier: 1.25, modifiers: [{ key: "ranked", label: "Ranked match", factor: 1.25 }], total: 525,
  };
  return {
    id,
    match_id: String(40000000 + Math.floor(id / 6)),
    hero_id: (id % 30) + 1,
    event_type: kind,
    timestamp: now - id * 90000,
    created_at: now - id * 90000,
    file_path: path.join(clipsFolder, `${stemOf(id, now)}.mp4`),
    duration_s: 8 + (id % 20),
    width: 1920,
    height: 1080,
    fps: 60,
    game_mode: "Normal",
    match_mode: id % 3 ? "Unranked" : "Ranked",
    thumbnail_path: path.join(thumbsFolder, `${stemOf(id, now)}.jpg`),
    events: JSON.stringify([{ type: kind, timestamp: 2.5 }, { type: "kill", timestamp: 5.25 }]),
    file_size_bytes: 20000000 + id * 1000,
    impact_score: (id * 37) % 2000,
    impact_breakdown: JSON.stringify(breakdown),
    pinned: id % 11 === 0 ? 1 : 0,
    title: id % 7 === 0 ? `Clip ${id}` : null,
    match_offset_s: (id % 6) * 40,
    audio_tracks: JSON.stringify(["Mix", "Game", "Microphone"]),
  };
}

// The Videos folder named for the desktop, the pictures as the program's
// thumbnailer writes them (ffmpeg, 320 px wide, quality 3) from a moving
// test picture, and each clip's thumbnail a link to one of them.
function makeThumbnails(from, to, now) {
  mkdirSync(thumbsFolder, { recursive: true });
  const pictures = path.join(videos, "pictures");
  if (from === 1) {
    writeFileSync(path.join(process.env.XDG_CONFIG_HOME, "user-dirs.dirs"), `XDG_VIDEOS_DIR="${videos}"\n`);
    mkdirSync(pictures, { recursive: true });
    execFileSync("ffmpeg", ["-loglevel", "error", "-y", "-f", "lavfi", "-i", `testsrc2=size=1920x1080:rate=1:duration=${PICTURES}`,
      "-q:v", "3", "-vf", "scale=320:-2", path.join(pictures, "%03d.jpg")]);
  }
  for (let id = from; id <= to; id += 1)
    linkSync(path.join(pictures, `${String((id % PICTURES) + 1).padStart(3, "0")}.jpg`), path.join(thumbsFolder, `${stemOf(id, now)}.jpg`));
}

const insertRows = (from, to, now) => {
  const lines = ["BEGIN;"];
  for (let id = from; id <= to; id += 1) {
    const row = clipRow(id, now);
    lines.push(`INSERT INTO clips (${Object.keys(row).join(", ")}) VALUES (${Object.values(row).map(sqlLiteral).join(", ")});`);
  }
  lines.push("COMMIT;");
  return lines.join("\n");
};

// Resident set in MB of the program and of its web view's process, and the
// web view's proportional share (what it holds of pages shared with others).
function residentMb(program) {
  const out = { program: 0, webview: 0, webviewPss: 0 };
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const status = readFileSync(`/proc/${entry}/status`, "utf8");
      const rss = Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0) / 1024;
      const name = /Name:\s+(\S+)/.exec(status)?.[1] ?? "";
      if (readlinkSync(`/proc/${entry}/exe`) === program) out.program += rss;
      else if (name.startsWith("WebKitWebProces")) {
        out.webview += rss;
        out.webviewPss += Number(/Pss:\s+(\d+)/.exec(readFileSync(`/proc/${entry}/smaps_rollup`, "utf8"))?.[1] ?? 0) / 1024;
      }
    } catch {}
  }
  return out;
}

// Processor time in ms the web view's processes have used so far, and of
// it their main threads' (where script, style, layout and painting run, so
// what a frame waits for): a load on the machine stretches a frame's wall
// time, not the work it asks.
function webviewCpuMs() {
  const ticks = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" })) || 100;
  const used = (stat) => {
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return ((Number(fields[11]) + Number(fields[12])) * 1000) / ticks;
  };
  let total = 0;
  let main = 0;
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      if (!/^\d+ \(WebKitWebProces/.test(stat)) continue;
      total += used(stat);
      main += used(readFileSync(`/proc/${entry}/task/${entry}/stat`, "utf8"));
    } catch {}
  }
  return { total, main };
}

const now = Date.now();
const figures = {};
// runSession ends the process itself: the figures are printed as it does.
process.on("exit", () => {
  if (figures.largeMs === undefined) return;
  const f = (value) => value.toFixed(0);
  console.log(`gallery at ${LARGE} clips: first open ${f(figures.firstMs)} ms, then ${f(figures.largeMs)} ms (median of ${VISITS}); ` +
    `longest missed frame ${f(figures.longestFrame)} ms; per visit the program keeps ${figures.programPerVisit.toFixed(1)} MB ` +
    `and the web view ${figures.webviewPerVisit.toFixed(1)} MB (program ${f(figures.first.program)} -> ${f(figures.last.program)} MB, ` +
    `web view ${f(figures.first.webview)} -> ${f(figures.last.webview)} MB)`);
  const scroll = (run) => `frames ${run.median.toFixed(1)} ms median, ${run.p95.toFixed(1)} ms p95, ${f(run.longest)} ms longest ` +
    `(${run.fps.toFixed(1)} frames a second over the whole scroll), ${run.resting.toFixed(1)} ms at rest after it, ` +
    `the web view's processor ${run.cpuPerFrame.toFixed(1)} ms a frame (its main thread ${run.mainPerFrame.toFixed(1)} ms; ` +
    `${run.repaintMainMs.toFixed(1)} ms a frame repainting with nothing new drawn), ${run.cards} cards in the page, ` +
    `web view ${f(run.webview)} MB (PSS ${f(run.webviewPss)} MB)`;
  for (const [view, large, small] of [["grid", figures.largeScroll, figures.smallScroll], ["list", figures.largeListScroll, figures.smallListScroll]]) {
    console.log(`scrolling ${LARGE} clips, ${view} view: ${scroll(large)}`);
    console.log(`scrolling ${SMALL} clips, ${view} view: ${scroll(small)}`);
    console.log(`ratio: a ${view} view scroll frame over ${LARGE} clips takes ${(large.p95 / small.p95).toFixed(2)}x ` +
      `one over ${SMALL} at the 95th percentile (target: 60 frames a second, p95 under 17 ms, and the web view under 400 MB)`);
  }
  console.log(`ratio: a visit over ${LARGE} clips takes ${(figures.largeMs / figures.smallMs).toFixed(2)}x one over ${SMALL} ` +
    `(${f(figures.largeMs)} ms against ${f(figures.smallMs)} ms; target: open under 1000 ms and no memory kept per visit)`);
});

await runSession(
  async ({ driver, check, dataDir, program }) => {
    await driver.manage().setTimeouts({ script: 120000 });
    const script = (text, ...args) => driver.executeScript(text, ...args);
    await waitFor("the companion frame", () => script(`return !!document.querySelector(".companion-frame")`), 30000);
    const tab = (id) => script(`document.querySelector('[data-track-id="desktop.nav.tab.${id}"]').click()`);

    // From the click to cards on screen with the whole library counted, and
    // the longest gap between two frames meanwhile.
    const visit = async (count) => {
      const seen = await driver.executeAsyncScript(
        `const [expected, done] = arguments;
         const started = performance.now();
         let last = started, longest = 0;
         const tick = (at) => {
           longest = Math.max(longest, at - last);
           last = at;
           const counted = document.querySelector(".gallery-header__count")?.textContent === expected + " clips";
           if (counted && document.querySelector(".clip-card")) return done({ ms: at - started, longest });
           if (at - started > 60000) return done({ ms: -1, longest });
           requestAnimationFrame(tick);
         };
         document.querySelector('[data-track-id="desktop.nav.tab.highlights"]').click();
         requestAnimationFrame(tick);`,
        count,
      );
      await tab("home");
      await waitFor("the home page", () => script(`return !location.hash.includes("highlights") && !document.querySelector(".clip-card")`), 20000);
      return seen;
    };
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

    // The frames of a scroll through the open gallery, as a wheel or a
    // dragged bar moves it: each frame a sixth of the area on; in the grid
    // view, then in the list view (one clip a row, so a scroll draws more
    // rows a frame).
    const scrollThrough = async (view) => {
      await driver.manage().setTimeouts({ script: 600000 });
      await tab("highlights");
      await waitFor("the cards", () => script(`return !!document.querySelector(".clip-card")`), 60000);
      // A rule to measure: laid over the page's own, once.
      if (process.env.QM_TRY_CSS) await script(`let s = document.getElementById("qm-try"); if (!s) { s = document.createElement("style"); s.id = "qm-try"; document.head.append(s); } s.textContent = arguments[0];`, process.env.QM_TRY_CSS);
      const viewButton = (label) => script(`document.querySelector('.gallery-header__views [aria-label="${label}"]').click()`);
      if (view === "list") {
        await viewButton("List view");
        await waitFor("the list view", () => script(`return !!document.querySelector(".clip-card.is-compact")`), 20000);
      }
      const cpuBefore = webviewCpuMs();
      const seen = await driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const area = document.querySelector(".clip-gallery__body");
         const step = Math.max(40, area.clientHeight / 6);
         const scrolling = [], resting = [];
         let last = null, n = 0;
         const tick = (at) => {
           if (last !== null) (n <= 180 ? scrolling : resting).push(at - last);
           last = at;
           n += 1;
           if (n === 90) area.scrollTop = area.scrollHeight / 2;
           else if (n === 180) area.scrollTop = area.scrollHeight;
           // A library shorter than the scroll starts again at its top,
           // so every frame of the reference scrolls too.
           else if (n < 180) area.scrollTop = area.scrollTop + step > area.scrollHeight - area.clientHeight ? 0 : area.scrollTop + step;
           if (n < 240) return requestAnimationFrame(tick);
           done({ scrolling, resting, cards: document.querySelectorAll(".clip-card").length });
         };
         requestAnimationFrame(tick);`,
      );
      const cpuAfter = webviewCpuMs();
      const cpuMs = { total: cpuAfter.total - cpuBefore.total, main: cpuAfter.main - cpuBefore.main };
      // Then what a frame costs with nothing new drawn: the area moved up
      // and down by two pixels a frame, so each frame repaints what it
      // shows and draws no new row.
      await script(`const area = document.querySelector(".clip-gallery__body"); area.scrollTop = area.scrollHeight / 3;`);
      await driver.sleep(500);
      const cpuBeforeRepaint = webviewCpuMs();
      const repaintFrames = await driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const area = document.querySelector(".clip-gallery__body");
         let n = 0;
         const tick = () => {
           area.scrollTop += n % 2 ? -2 : 2;
           n += 1;
           if (n < ${REPAINT_FRAMES}) return requestAnimationFrame(tick);
           done(n);
         };
         requestAnimationFrame(tick);`,
      );
      const repaintMainMs = (webviewCpuMs().main - cpuBeforeRepaint.main) / repaintFrames;
      const memory = residentMb(program);
      // The cards drawn at the end show their pictures, not the placeholder.
      const pictured = () => script(`const cards = [...document.querySelectorAll(".clip-card")];
        return cards.length > 0 && cards.every((card) => card.querySelector("img.clip-card__thumb-img")?.naturalWidth > 0)`);
      check(`the ${view} view's cards show their thumbnails`, await waitFor("the thumbnails", pictured, 20000).catch(() => false));
      if (view === "list") {
        await viewButton("Grid view");
        await waitFor("the grid view", () => script(`return !!document.querySelector(".clip-card.is-grid")`), 20000);
      }
      await driver.manage().setTimeouts({ script: 120000 });
      await tab("home");
      await waitFor("the home page", () => script(`return !document.querySelector(".clip-card")`), 20000);
      return { ...seen, memory, cpuMs, repaintMainMs };
    };

    // The window as a player sees it, for a person to compare: the home
    // page, and the gallery at the top of the large library in both views,
    // at the default interface size and then the large one (which the page
    // takes on being loaded again). The last thing a run does.
    const keepShots = async (folder) => {
      mkdirSync(folder, { recursive: true });
      const settled = () => driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
        setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))), 1500);`);
      const pictured = () => script(`const cards = [...document.querySelectorAll(".clip-card")];
        return cards.length > 0 && cards.every((card) => card.querySelector("img.clip-card__thumb-img")?.naturalWidth > 0)`);
      for (const size of ["medium", "large"]) {
        if (size !== "medium") {
          await invokeInPage(driver, "app_preferences_update", { changes: { display: { uiScale: size } } });
          await script(`window.__qmBeforeReload = true; setTimeout(() => location.reload(), 0)`);
          await waitFor("the page loaded again", () => script(`return !window.__qmBeforeReload && !!document.querySelector(".companion-frame")`)
            .catch(() => false), 60000);
        }
        await tab("home");
        await settled();
        desktopShot(path.join(folder, `home-${size}.png`));
        await tab("highlights");
        await waitFor("the cards", () => script(`return !!document.querySelector(".clip-card")`), 60000);
        for (const view of ["List view", "Grid view"]) {
          await script(`document.querySelector('.gallery-header__views [aria-label="${view}"]').click()`);
          await settled();
          await waitFor("the thumbnails", pictured, 20000).catch(() => false);
          desktopShot(path.join(folder, `gallery-${view.split(" ")[0].toLowerCase()}-${size}.png`));
        }
      }
    };

    const clipsDb = path.join(dataDir, "quillmarsh-companion", "clips", "clips.db");
    const small = [];
    for (let i = 0; i < 5; i += 1) small.push(await visit(SMALL));
    check("the small library opens", small.every((v) => v.ms > 0), JSON.stringify(small));
    const smallScroll = await scrollThrough("grid");
    const smallListScroll = await scrollThrough("list");

    makeThumbnails(SMALL + 1, LARGE, now);
    execFileSync("sqlite3", ["-cmd", ".timeout 10000", clipsDb], { input: insertRows(SMALL + 1, LARGE, now) });
    const large = [];
    let first = null;
    for (let i = 0; i < VISITS; i += 1) {
      large.push(await visit(LARGE));
      if (i === 0) first = residentMb(program);
    }
    const last = residentMb(program);
    check("the large library opens every time", large.every((v) => v.ms > 0), JSON.stringify(large.map((v) => v.ms)));
    const largeScroll = await scrollThrough("grid");
    const largeListScroll = await scrollThrough("list");
    if (process.env.QM_GALLERY_SHOTS) await keepShots(process.env.QM_GALLERY_SHOTS);
    const frames = (run) => ({
      median: median(run.scrolling), p95: percentile(run.scrolling, 0.95), longest: Math.max(...run.scrolling),
      fps: (1000 * run.scrolling.length) / run.scrolling.reduce((sum, ms) => sum + ms, 0),
      resting: median(run.resting), repaintMainMs: run.repaintMainMs, cards: run.cards, webview: run.memory.webview, webviewPss: run.memory.webviewPss,
      cpuPerFrame: run.cpuMs.total / (run.scrolling.length + run.resting.length),
      mainPerFrame: run.cpuMs.main / (run.scrolling.length + run.resting.length),
    });
    figures.smallScroll = frames(smallScroll);
    figures.largeScroll = frames(largeScroll);
    figures.smallListScroll = frames(smallListScroll);
    figures.largeListScroll = frames(largeListScroll);

    figures.smallMs = median(small.map((v) => v.ms));
    figures.firstMs = large[0].ms;
    figures.largeMs = median(large.map((v) => v.ms));
    figures.longestFrame = Math.max(...large.map((v) => v.longest));
    figures.programPerVisit = (last.program - first.program) / (VISITS - 1);
    figures.webviewPerVisit = (last.webview - first.webview) / (VISITS - 1);
    figures.first = first;
    figures.last = last;
  },
  {
    // Drawn as a player without graphics hardware gets it (composited in
    // software, no GL): a WebDriver session otherwise keeps GL compositing
    // on Mesa's software renderer, which no player gets and which holds
    // twice the memory.
    userCompositing: true,
    dataDir: {
      settings: { catalog: { build_id: null, items: [], heroes: HEROES } },
      clips: Array.from({ length: SMALL }, (_, i) => clipRow(i + 1, now)),
    },
    backend: { "/info/heroes-full": HEROES, "/info/items-full": [] },
    setup: () => makeThumbnails(1, SMALL, now),
  },
);

