// A clip library for the highlights page's end-to-end tests: the desktop's
// Videos folder named in user-dirs.dirs, four real clips that ffmpeg makes
// in the capture folder below it (three with JPEG thumbnails, one without),
// their rows for clips.db (two matches and one clip without a match), the
// first match's recorded events, and two pictures the media scheme must
// refuse: one beside the capture folder and one behind a link out of it.
// A test that needs other clips names them: `rows(row)` builds the rows
// from the helper that fills in the usual fields, and `media[id]` says how
// long a clip runs and which audio streams it carries, each a tone with
// the handler name its label is read from (the recorded mix first), or
// `{ garbage: true }` for a file no decoder takes.
//
//   const library = clipLibrary();            // paths and rows; nothing written yet
//   clipLibrary({ rows: (row) => [...defaultRows(row), row(5, {...})] })   // the four and more
//   const library = clipLibrary({ rows: (row) => [row(1, {...})], media: { 1: { seconds: 10, audio: ["Mix", "Game"] } } });
//   runSession(body, { dataDir: library.seed, setup: library.make });
//   runSession(body, library.editorSession(project));   // the same, with a stored editor project
//   library.row(dataDir, id) / library.all(dataDir)   // clips.db as it is now
//   library.setting(dataDir, key) / library.setSetting(dataDir, key, value)   // its capture_settings
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, symlinkSync, writeFileSync } from "node:fs";
import path from "node:path";

import { waitFor } from "./harness.mjs";
import { sqlLiteral } from "./seed.mjs";

export const HEROES = [
  { id: 1, name: "Infernus", class_name: "hero_inferno", images: {}, player_selectable: true },
  { id: 6, name: "Abrams", class_name: "hero_atlas", images: {}, player_selectable: true },
  { id: 15, name: "Bebop", class_name: "hero_bebop", images: {}, player_selectable: true },
];

const ffmpeg = (...args) => execFileSync("ffmpeg", ["-loglevel", "error", "-y", ...args]);

// An H.264 clip of `seconds` with one AAC stream per label (a tone each,
// the label as its title and handler name), or a file of noise.
export function makeClip(file, { seconds = 3, size = "320x180", audio = [null], tone = 400, garbage = false } = {}) {
  if (garbage) {
    writeFileSync(file, Buffer.alloc(64 * 1024, 0x5a));
    return;
  }
  const inputs = ["-f", "lavfi", "-i", `testsrc=size=${size}:rate=30:duration=${seconds}`];
  const maps = ["-map", "0:v"];
  const names = [];
  audio.forEach((label, index) => {
    inputs.push("-f", "lavfi", "-i", `sine=frequency=${tone + index * 220}:duration=${seconds}`);
    maps.push("-map", `${index + 1}:a`);
    if (label !== null) names.push(`-metadata:s:a:${index}`, `title=${label}`, `-metadata:s:a:${index}`, `handler_name=${label}`);
  });
  ffmpeg(...inputs, ...maps, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "30", "-c:a", "aac", ...names,
    "-t", String(seconds), file);
}

// The four clips of the usual library: two of match 31001 (the first with
// a double kill and a score), one of match 31002 and one made by hand that
// was never probed.
export const defaultRows = (row) => [
  row(1, { match_id: "31001", hero_id: 1, event_type: "kill", events: [{ type: "kill", timestamp: 0.5 }, { type: "kill", timestamp: 2 }], impact_score: 800 }),
  row(2, { match_id: "31001", hero_id: 6, event_type: "assist", events: [{ type: "assist", timestamp: 1 }], match_offset_s: 40 }),
  row(3, { match_id: "31002", hero_id: 15, event_type: "death", events: [{ type: "death", timestamp: 1 }], match_offset_s: 12, match_mode: "Ranked" }),
  // Made by hand and never probed: no thumbnail, size or duration yet.
  row(4, { match_id: null, hero_id: null, event_type: "manual", thumbnail_path: null, duration_s: null, width: null, height: null, fps: null, game_mode: null, match_mode: null }),
];

export function clipLibrary({ rows: makeRows, media = {} } = {}) {
  const home = process.env.HOME;
  if (!home || !process.env.XDG_CONFIG_HOME) throw new Error("run inside scripts/with-desktop (HOME and XDG_CONFIG_HOME)");
  const videos = path.join(home, "Film Reels");
  const capture = path.join(videos, "Quillmarsh");
  const clips = path.join(capture, "clips");
  const thumbs = path.join(clips, "thumbs");
  const now = Date.now();
  const file = (id) => path.join(clips, `clip_${id}.mp4`);
  const thumb = (id) => path.join(thumbs, `clip_${id}.jpg`);
  const refused = { beside: path.join(videos, "beside.jpg"), linked: path.join(thumbs, "escape.jpg") };
  const outside = path.join(home, "outside.jpg");

  const row = (id, fields) => ({
    id,
    timestamp: now - id * 3_600_000,
    created_at: now - id * 3_600_000,
    file_path: file(id),
    duration_s: 3,
    width: 320,
    height: 180,
    fps: 30,
    thumbnail_path: thumb(id),
    game_mode: "Normal",
    match_mode: "Unranked",
    ...fields,
  });
  const rows = (makeRows ?? defaultRows)(row);
  const matchEvents = [
    { match_id: "31001", kind: "kill", slot: 3, clock: 60, offset_ms: 60_500 },
    { match_id: "31001", kind: "kill", slot: 3, clock: 62, offset_ms: 62_000 },
    { match_id: "31001", kind: "assist", slot: 3, clock: 81, offset_ms: 41_000 },
    { match_id: "31001", kind: "death", slot: 3, clock: 150, offset_ms: 150_000 },
  ];

  const dbFile = (dataDir) => path.join(dataDir, "quillmarsh-companion", "clips", "clips.db");
  const sql = (dataDir, statement) =>
    execFileSync("sqlite3", ["-cmd", ".timeout 5000", "-json", dbFile(dataDir), statement], { encoding: "utf8" });

  const seed = { settings: { catalog: { build_id: null, items: [], heroes: HEROES } }, clips: rows };
  // The catalogue again for a game that reports its build.
  const backend = { "/info/heroes-full": HEROES, "/info/items-full": [] };
  // Writes the desktop's Videos folder, the media and the match events
  // (the rows are seeded by the harness).
  const make = ({ dataDir }) => {
    writeFileSync(path.join(process.env.XDG_CONFIG_HOME, "user-dirs.dirs"), `XDG_VIDEOS_DIR="${videos}"\n`);
    mkdirSync(thumbs, { recursive: true });
    for (const { id, thumbnail_path: picture } of rows) {
      makeClip(file(id), { tone: 300 + id * 100, ...media[id] });
      if (picture && !media[id]?.garbage) ffmpeg("-ss", "1", "-i", file(id), "-frames:v", "1", picture);
    }
    for (const picture of [refused.beside, outside])
      ffmpeg("-f", "lavfi", "-i", "color=blue:s=16x9", "-frames:v", "1", picture);
    if (!existsSync(refused.linked)) symlinkSync(outside, refused.linked);
    const values = (event) => Object.values({ ...event, created_at: now }).map(sqlLiteral).join(", ");
    sql(dataDir, matchEvents.map((event) => `INSERT INTO match_events (match_id, kind, slot, clock, offset_ms, created_at) VALUES (${values(event)});`).join("\n"));
  };
  const setSetting = (dataDir, key, value) =>
    sql(dataDir, `INSERT OR REPLACE INTO capture_settings (key, value) VALUES (${sqlLiteral(key)}, ${sqlLiteral(JSON.stringify(value))})`);

  return {
    videos, capture, clips, thumbs, file, thumb, refused, rows: () => rows, seed, backend, make,
    // The row, null once it is gone, or undefined while the program holds
    // the file locked past the timeout (a waiting test asks again).
    row: (dataDir, id) => {
      try {
        return JSON.parse(sql(dataDir, `SELECT * FROM clips WHERE id = ${Number(id)}`) || "[]")[0] ?? null;
      } catch {
        return undefined;
      }
    },
    all: (dataDir) => JSON.parse(sql(dataDir, "SELECT * FROM clips ORDER BY id") || "[]"),
    // A capture setting as the program stored it (parsed), undefined while
    // the file is locked past the timeout.
    setting: (dataDir, key) => {
      try {
        const [found] = JSON.parse(sql(dataDir, `SELECT value FROM capture_settings WHERE key = ${sqlLiteral(key)}`) || "[]");
        return found ? JSON.parse(found.value) : null;
      } catch {
        return undefined;
      }
    },
    setSetting,
    // The session options of an editor opened on this library with the
    // project it had stored.
    editorSession: (project) => ({
      dataDir: seed,
      setup: (context) => {
        make(context);
        setSetting(context.dataDir, "editor_project", project);
      },
      backend,
    }),
    sql,
  };
}

// Seeks the editor's preview to `seconds` through its seek slider, as a drag
// of it does; `window.__seeked` turns true once the video reports the seek.
export const seekEditorPreview = (script, seconds) =>
  script(`
    const video = document.querySelector(".editor-player__video");
    window.__seeked = false;
    video.addEventListener("seeked", () => { window.__seeked = true; }, { once: true });
    const slider = document.querySelector('.editor-controls__slider input[aria-label="Seek"]');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(slider, String(arguments[0]));
    slider.dispatchEvent(new Event("input", { bubbles: true }));`, seconds);

// Waits for the editor's preview to play (its time past half a second, with
// data enough to go on), then for its time to run on by half a second more,
// however long a loaded machine takes to play it. `media()` reads the
// video's state ({ t, paused, readyState, ... }, null without a video);
// gives whether it started and the readings before and after.
export async function previewRunsOn(media, { startMs = 20000, runMs = 10000 } = {}) {
  const started = await waitFor("the preview to play", async () => {
    const now = await media();
    return now && !now.paused && now.t > 0.5 && now.readyState >= 3;
  }, startMs).catch(() => false);
  const first = await media();
  await waitFor("the time to run on", async () => (await media())?.t > first.t + 0.5, runMs).catch(() => {});
  return { started, first, later: await media() };
}
