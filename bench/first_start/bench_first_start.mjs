// How soon a start shows something: the real program, started by the
// WebDriver of the web view on an empty data folder (a first start) and then
// again on the same folder (a warm start), each timed from the launch to the
// page's first paint, to the frame (the header with its navigation) and to a
// usable page (the home page drawn, the account settled). Runs inside a
// throw-away desktop; prints the median of a few starts (target: the frame
// within 1000 ms of a first start).
//   node bench/first_start/bench_first_start.mjs [build-dir]
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { startFakeBackend } from "../../tests/e2e/fake_backend.mjs";
import { freePort, waitForPort } from "../../tests/e2e/harness.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const build = path.resolve(process.argv[2] ?? path.join(root, "build"));
const program = path.join(build, "quillmarsh-rarivuzaz");
const RUNS = Number(process.env.QM_BENCH_RUNS ?? 3);
const TARGET_FRAME_MS = 1000;

// The desktop first: everything below runs inside it.
if (!process.env.QM_DESKTOP_INNER) {
  const run = spawnSync(path.join(root, "scripts", "with-desktop"), [process.execPath, fileURLToPath(import.meta.url), build], {
    stdio: "inherit",
  });
  process.exit(run.status ?? 1);
}

const require = createRequire(path.join(root, "webui", "package.json"));
const { Builder } = require("selenium-webdriver");

// In the page: the epoch time of the first paint and of the two marks, as
// far as they have happened.
const MARKS = `
  const paint = performance.getEntriesByType("paint").map((p) => p.startTime);
  const now = performance.timeOrigin + performance.now();
  const nav = performance.getEntriesByType("navigation")[0];
  return {
    page: performance.timeOrigin,
    script: nav ? performance.timeOrigin + nav.domInteractive : null,
    paint: paint.length ? performance.timeOrigin + Math.min(...paint) : null,
    frame: document.querySelector(".header-row .nav-tabs") ? now : null,
    usable: document.querySelector(".home-page") && !document.querySelector(".account-section__placeholder") ? now : null,
  };`;

async function oneStart(dataDir, backend) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
    // The program draws as it does for its users (without GL on a machine
    // without graphics hardware), not as a WebDriver session that takes
    // screenshots needs it to; nothing here takes one.
    env: { ...process.env, QUILLMARSH_AUTOMATION_USER_COMPOSITING: "1", LOCALAPPDATA: dataDir, QUILLMARSH_API_BASE: backend.base, QUILLMARSH_MATCH_DATA_BASE: backend.origin,
      QUILLMARSH_GAME_ASSETS_BASE: backend.origin, QUILLMARSH_REPLAY_HOST: backend.host },
    stdio: "ignore",
    // Its own process group: the program it starts closes to the tray when
    // the session ends, and goes with the group.
    detached: true,
  });
  let session;
  try {
    await waitForPort(port, 10000);
    const launched = Date.now();
    session = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({ browserName: "quillmarsh-rarivuzaz", "webkitgtk:browserOptions": { binary: program, args: ["--automation"] } })
      .build();
    const seen = { page: null, script: null, paint: null, frame: null, usable: null };
    for (const deadline = Date.now() + 30000; Date.now() < deadline && seen.usable === null; ) {
      const marks = await session.executeScript(MARKS).catch(() => ({}));
      for (const key of Object.keys(seen)) if (seen[key] === null && marks[key]) seen[key] = Math.round(marks[key] - launched);
      if (seen.usable === null) await new Promise((r) => setTimeout(r, 20));
    }
    return seen;
  } finally {
    if (session) await session.quit().catch(() => {});
    try {
      process.kill(-driver.pid, "SIGKILL");
    } catch {}
    // The next start must not find this one still holding the data folder.
    await new Promise((r) => setTimeout(r, 2000));
  }
}

const median = (values) => {
  const known = values.filter((v) => v !== null).sort((a, b) => a - b);
  return known.length ? known[Math.floor(known.length / 2)] : null;
};

const backend = await startFakeBackend({});
const first = [];
const warm = [];
try {
  for (let run = 0; run < RUNS; run += 1) {
    const dataDir = mkdtempSync(path.join(tmpdir(), "qm-bench-start-"));
    try {
      first.push(await oneStart(dataDir, backend));
      warm.push(await oneStart(dataDir, backend));
    } finally {
      rmSync(dataDir, { recursive: true, force: true });
    }
  }
} finally {
  await backend.close();
}

const line = (name, runs) =>
  `${name}: page load ${median(runs.map((r) => r.page))} ms, script ${median(runs.map((r) => r.script))} ms, first paint ${median(runs.map((r) => r.paint))} ms, frame ${median(runs.map((r) => r.frame))} ms, ` +
  `usable ${median(runs.map((r) => r.usable))} ms (median of ${runs.length})`;
console.log(line("first start", first));
console.log(line("warm start", warm));
const frame = median(first.map((r) => r.frame));
console.log(`ratio: a first start shows the frame at ${frame === null ? "never" : `${(frame / TARGET_FRAME_MS).toFixed(2)}x`} the target (target: 1000 ms; below 1)`);
