// e2e-timeout: 240
// The real program keeps the user's files from other users: the data
// folder and the capture folder an earlier version left open (0755, as a
// 0022 mask makes them) are closed at start, each with one log line and
// only once, and what the program writes itself (its session log, a clip's
// audio tracks, an exported reel) is 0600 in 0700 folders. A capture folder
// the user chose keeps the mode the user gave it; only the folders the
// program keeps inside it are closed.
//   node private_files.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { chmodSync, mkdirSync, readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";

import { clipLibrary } from "./clip_library.mjs";
import { invokeInPage, runSession, waitFor } from "./harness.mjs";
import { sqlLiteral } from "./seed.mjs";

const library = clipLibrary({
  rows: (row) => [row(1, { match_id: "81001", hero_id: 1, event_type: "kill", duration_s: 4, audio_tracks: null })],
  media: { 1: { seconds: 4, audio: ["Mix", "Game", "Mic"] } },
});

const modeOf = (file) => (statSync(file).mode & 0o7777).toString(8).padStart(4, "0");
const modes = (files) => Object.fromEntries(files.map((file) => [file, modeOf(file)]));
const CLOSED = "private files: ";

await runSession(
  async ({ driver, check, dataDir, restart, sessionLog }) => {
    const data = path.join(dataDir, "quillmarsh-companion");
    const logs = path.join(data, "logs");
    const newestLog = () => {
      const names = readdirSync(logs).filter((name) => name.endsWith(".log")).sort();
      return readFileSync(path.join(logs, names[names.length - 1]), "utf8");
    };
    const closedLines = (text) => text.split("\n").filter((line) => line.includes(CLOSED));

    // Closed at start, each named once.
    const opened = [data, path.join(data, "clips"), library.capture, library.clips, library.thumbs];
    await waitFor("the start-up sweep's lines", () => closedLines(sessionLog()).length >= opened.length, 30000).catch(() => {});
    const lines = closedLines(sessionLog());
    const named = opened.filter((folder) => lines.filter((line) => line.includes(`${CLOSED}${folder} was open to other users (0755)`)).length === 1);
    check("each folder an earlier version left open is closed once, with a log line",
      named.length === opened.length && lines.length === opened.length, JSON.stringify({ lines, opened }));
    const afterStart = modes([...opened, logs]);
    check("the data folder, its logs and the program's own capture folder are 0700",
      Object.values(afterStart).every((mode) => mode === "0700"), JSON.stringify(afterStart));
    const logFile = path.join(logs, readdirSync(logs).filter((name) => name.endsWith(".log")).sort().pop());
    check("the session log the program writes is 0600", modeOf(logFile) === "0600", modeOf(logFile));

    // What ffmpeg makes for the program: a clip's tracks and a reel.
    const tracks = await invokeInPage(driver, "clip_audio_tracks", { id: 1 });
    const trackFiles = tracks.ok ? tracks.value.tracks.map((track) => track.path) : [];
    const trackModes = modes([path.join(library.clips, "tracks"), ...trackFiles]);
    check("a clip's audio tracks are 0600 in a 0700 folder",
      trackFiles.length === 2 && Object.entries(trackModes).every(([file, mode]) => mode === (file.endsWith(".m4a") ? "0600" : "0700")),
      JSON.stringify({ tracks, trackModes }));
    await driver.executeScript(`window.__done = []; window.__QM__.listen("export_done", (p) => window.__done.push(p)); window.__QM__.listen("export_failed", (p) => window.__done.push(p));`);
    const job = await invokeInPage(driver, "clip_export", {
      spec: { clips: [{ filePath: library.file(1), segments: [{ start: 0, end: 2 }] }], filename: "private reel" },
    });
    let ended = null;
    await waitFor("the export", async () =>
      (ended = await driver.executeScript(`return window.__done.find((p) => p.jobId === arguments[0]) ?? null`, job.value)) !== null, 60000).catch(() => {});
    const reelModes = ended?.outputPath ? modes([path.dirname(ended.outputPath), ended.outputPath]) : {};
    check("an exported reel is 0600 in a 0700 folder",
      ended?.outputPath && JSON.stringify(Object.values(reelModes)) === '["0700","0600"]', JSON.stringify({ job, ended, reelModes }));

    // A folder the user chose, with a clips folder of ours inside it.
    const chosen = path.join(path.dirname(library.videos), "Shared Videos");
    driver = await restart(() => {
      mkdirSync(path.join(chosen, "clips"), { recursive: true });
      chmodSync(chosen, 0o755);
      chmodSync(path.join(chosen, "clips"), 0o755);
      library.sql(dataDir, `INSERT OR REPLACE INTO capture_settings (key, value) VALUES ('capture_dir', ${sqlLiteral(chosen)})`);
    });
    await waitFor("the chosen folder's clips closed", () => closedLines(newestLog()).length >= 1, 30000).catch(() => {});
    const again = closedLines(newestLog());
    check("the next start closes only the new folder of ours, and leaves the folder the user chose as it is",
      again.length === 1 && again[0].includes(`${CLOSED}${path.join(chosen, "clips")} was open`) &&
        modeOf(chosen) === "0755" && modeOf(path.join(chosen, "clips")) === "0700" && modeOf(data) === "0700",
      JSON.stringify({ again, chosen: modeOf(chosen), clips: modeOf(path.join(chosen, "clips")) }));
  },
  {
    dataDir: library.seed,
    setup: (context) => {
      library.make(context);
      // As an earlier version left them: open to every user.
      const data = path.join(context.dataDir, "quillmarsh-companion");
      for (const folder of [data, path.join(data, "clips"), library.capture, library.clips, library.thumbs]) chmodSync(folder, 0o755);
    },
    backend: library.backend,
  },
);
