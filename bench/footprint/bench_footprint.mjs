// What the program takes from the machine beside the game, measured side by
// side in one run inside the desktop harness it starts itself (Xvfb, a
// window manager, a sound server; software rendering):
//   1. the window open on the home page, idle, against a bare WebKitGTK
//      window of the same size showing a static page, its web context set
//      up as the program's (no GL compositing without graphics hardware, the
//      same cache model and memory limit), open at the same time: PSS of
//      every process of each (the program and its web view's helpers),
//      processor time and wakeups over a minute, from 190 s after the start
//      on, once the start-up's faster cadences are over (goals: at most 1.3x
//      the bare window's PSS and 3x its wakeups, at most 0.3 % of a core),
//      and the processor time of the minute after the window opened;
//   2. a match beside the fake game with recording on, 1280x720 at 30 fps
//      with x264, against ffmpeg's x11grab+libx264 of the same display with
//      the same settings (CRF 21, a keyframe a second) in the same seconds,
//      with a moving picture on the screen (goals: at most 1.3x ffmpeg's
//      processor time, 2x its wakeups);
//   3. the program's PSS before the match and 60 s after it ended, and over
//      further matches the memory each one leaves behind (goal: back to the
//      level before).
// A wakeup is a voluntary context switch of any thread of the tree.
// Processor time is that of every process of the tree, sampled each second.
//   node bench/footprint/bench_footprint.mjs [build-dir]
// QM_FOOTPRINT_SECONDS shortens the spans (default 60);
// QM_FOOTPRINT_STEADY_AFTER moves the idle span (seconds after the start,
// default 190); QM_FOOTPRINT_MATCHES
// sets the number of matches of step 3 (default 3); QM_FOOTPRINT_PROGRAM
// measures another build of the program; QM_BENCH_KEEP=1 keeps the data
// folder.
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const build = path.resolve(process.argv[2] ?? process.env.BUILD_DIR ?? path.join(root, "build"));

if (process.env.QM_AUDIO_SERVER !== "1") {
  const inner = spawnSync(path.join(root, "scripts/with-desktop"), ["--audio", process.execPath, fileURLToPath(import.meta.url), build],
    { stdio: "inherit" });
  process.exit(inner.status ?? 1);
}

const { startFakeBackend } = await import("../../tests/e2e/fake_backend.mjs");
const { seedDataFolder } = await import("../../tests/e2e/seed.mjs");
process.env.QM_FAKE_GAME_SCENARIO ??= path.join(build, "tests/fixtures/fake_game/scenarios/fake_game_scenario");
const { startGame } = await import("../../tests/e2e/fake_game.mjs");

const SPAN = Number(process.env.QM_FOOTPRINT_SECONDS ?? 60);
// The idle span starts this long after the program's start.
const STEADY_AFTER_S = Number(process.env.QM_FOOTPRINT_STEADY_AFTER ?? 190);
const MATCHES = Number(process.env.QM_FOOTPRINT_MATCHES ?? 3);
const program = process.env.QM_FOOTPRINT_PROGRAM ?? path.join(build, "quillmarsh-rarivuzaz");
const bareView = path.join(build, "bench/footprint/footprint_bare_view");
for (const file of [program, bareView, process.env.QM_FAKE_GAME_SCENARIO])
  if (!existsSync(file)) {
    console.error(`footprint: ${file} is not built`);
    process.exit(1);
  }

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const TICKS = Number(spawnSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).stdout.trim() || 100);
const mb = (kb) => (kb / 1024).toFixed(0);

// --- the process tree: every process below a root, its processor ticks and PSS

function processTable() {
  const table = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const close = stat.lastIndexOf(")");
      const fields = stat.slice(close + 2).split(" ");
      table.set(Number(name), {
        comm: stat.slice(stat.indexOf("(") + 1, close),
        ppid: Number(fields[1]),
        ticks: Number(fields[11]) + Number(fields[12]),
      });
    } catch {
      // gone meanwhile
    }
  }
  return table;
}

function treeOf(rootPid, table = processTable()) {
  const members = new Set([rootPid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, info] of table)
      if (!members.has(pid) && members.has(info.ppid)) {
        members.add(pid);
        grew = true;
      }
  }
  return [...members].filter((pid) => table.has(pid)).map((pid) => ({ pid, ...table.get(pid) }));
}

function pssKb(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    return Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
  } catch {
    return 0;
  }
}

function rssKb(pid) {
  try {
    return Number(/^VmRSS:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);
  } catch {
    return 0;
  }
}

// The process's resident memory by mapping: a file's name, "[heap]",
// "[anon]" for the rest of the anonymous memory (thread stacks and arenas).
function residentByMapping(pid) {
  const byName = new Map();
  try {
    let name = null;
    for (const line of readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
      const mapping = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
      if (mapping) {
        name = mapping[1] && !mapping[1].startsWith("[stack") ? mapping[1] : "[anon]";
        continue;
      }
      const rss = /^Rss:\s+(\d+)/.exec(line);
      if (rss && name) byName.set(name, (byName.get(name) ?? 0) + Number(rss[1]));
    }
  } catch {
    // gone meanwhile
  }
  return byName;
}

// Where the resident memory grew from `before` to `after`, largest first.
function growth(before, after, count) {
  return [...after]
    .map(([name, kb]) => [name, kb - (before.get(name) ?? 0)])
    .filter(([, kb]) => kb >= 1024)
    .sort((a, b) => b[1] - a[1])
    .slice(0, count)
    .map(([name, kb]) => `${path.basename(name)} +${mb(kb)} MB`)
    .join(", ");
}

// PSS of the whole tree, with the root's own share and RSS.
function footprint(rootPid) {
  const members = treeOf(rootPid);
  const each = members.map((member) => ({ comm: member.comm, pss: pssKb(member.pid) }));
  return {
    pss: each.reduce((sum, member) => sum + member.pss, 0),
    mainPss: pssKb(rootPid),
    mainRss: rssKb(rootPid),
    processes: each.map((member) => `${member.comm} ${mb(member.pss)} MB`).join(", "),
  };
}

// Each thread of a process with its voluntary context switches (each one
// a wakeup: the thread slept and something woke it), keyed "pid/tid".
function threadWakeups(pid, comm) {
  const threads = new Map();
  try {
    for (const tid of readdirSync(`/proc/${pid}/task`)) {
      try {
        const status = readFileSync(`/proc/${pid}/task/${tid}/status`, "utf8");
        const name = /^Name:\s+(.*)$/m.exec(status)?.[1] ?? "?";
        const switches = Number(/^voluntary_ctxt_switches:\s+(\d+)/m.exec(status)?.[1] ?? 0);
        threads.set(`${pid}/${tid}`, { name: `${comm}:${name}`, switches });
      } catch {
        // ended meanwhile
      }
    }
  } catch {
    // gone meanwhile
  }
  return threads;
}

// Processor time of the tree over `seconds`, as a share of one core, and
// its wakeups a second: each process and thread counts from the start of
// the span or from its own start. `wakers` names the threads that woke most.
async function cpuShare(rootPid, seconds) {
  const sample = () => {
    const members = treeOf(rootPid);
    const threads = new Map();
    for (const member of members) for (const [key, value] of threadWakeups(member.pid, member.comm)) threads.set(key, value);
    return { members, threads };
  };
  const start = sample();
  const first = new Map(start.members.map((member) => [member.pid, member.ticks]));
  const last = new Map(first);
  const firstSwitches = new Map([...start.threads].map(([key, t]) => [key, t.switches]));
  const lastThreads = new Map(start.threads);
  const began = Date.now();
  while (Date.now() - began < seconds * 1000) {
    await sleep(1000);
    const now = sample();
    for (const member of now.members) {
      if (!first.has(member.pid)) first.set(member.pid, 0);
      last.set(member.pid, member.ticks);
    }
    for (const [key, t] of now.threads) {
      if (!firstSwitches.has(key)) firstSwitches.set(key, 0);
      lastThreads.set(key, t);
    }
  }
  const wall = (Date.now() - began) / 1000;
  let ticks = 0;
  for (const [pid, end] of last) ticks += end - first.get(pid);
  const byName = new Map();
  let switches = 0;
  for (const [key, t] of lastThreads) {
    const woke = t.switches - firstSwitches.get(key);
    switches += woke;
    const group = t.name.replace(/\d+$/, "N");
    byName.set(group, (byName.get(group) ?? 0) + woke);
  }
  const wakers = [...byName].filter(([, n]) => n > 0).sort((a, b) => b[1] - a[1]).slice(0, 8)
    .map(([name, n]) => `${name} ${(n / wall).toFixed(2)}/s`).join(", ");
  return { seconds: ticks / TICKS, share: ticks / TICKS / wall, wall, wakeups: switches / wall, wakers };
}

const percent = (share) => `${(share * 100).toFixed(2)} %`;

// --- the program

function sessionLog(dataDir) {
  const logs = path.join(dataDir, "quillmarsh-companion", "logs");
  try {
    return readdirSync(logs).filter((f) => f.endsWith(".log")).map((f) => readFileSync(path.join(logs, f), "utf8")).join("\n");
  } catch {
    return "";
  }
}

const count = (text, needle) => text.split(needle).length - 1;

async function waitForLog(dataDir, needle, atLeast, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (count(sessionLog(dataDir), needle) >= atLeast) return;
    await sleep(250);
  }
  throw new Error(`footprint: ${what} did not come within ${timeoutMs / 1000} s ("${needle}")`);
}

function startChild(argv, env = process.env) {
  const child = spawn(argv[0], argv.slice(1), { env, stdio: ["ignore", "ignore", "pipe"] });
  let errors = "";
  child.stderr.on("data", (chunk) => (errors = (errors + chunk).slice(-4000)));
  child.errors = () => errors;
  return child;
}

async function stop(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), 10000);
  await ended;
  clearTimeout(timer);
}

// ffmpeg grabbing and encoding the display as the recording does, with the
// recording's settings (x264 veryfast at CRF 21, a keyframe a second, 4:2:0,
// the same bilinear scale), started beside it so both run in the same
// seconds: its processor time is what the kernel gives for it once it
// ended, its wakeups are sampled while it runs.
async function ffmpegGrabBeside(seconds, file) {
  const display = process.env.DISPLAY ?? ":0";
  const script = `ffmpeg -v error -y -f x11grab -framerate 30 -i "${display}" -vf scale=1280:720:flags=bilinear ` +
    `-pix_fmt yuv420p -c:v libx264 -preset veryfast -crf 21 -g 30 -t ${seconds} "${file}"; times`;
  const began = Date.now();
  // `time -f` of GNU time is not everywhere: the shell's `times` gives the
  // children's user and system time.
  const child = spawn("bash", ["-c", script], { stdio: ["ignore", "pipe", "ignore"] });
  let out = "";
  child.stdout.on("data", (chunk) => (out += chunk));
  const ended = new Promise((resolve) => child.once("exit", resolve));
  const sampled = cpuShare(child.pid, seconds);
  const status = await ended;
  const wakeups = await sampled;
  const lines = out.trim().split("\n");
  const children = lines.at(-1).trim().split(/\s+/).map((part) => {
    const parsed = /(\d+)m([\d.]+)s/.exec(part);
    return parsed ? Number(parsed[1]) * 60 + Number(parsed[2]) : 0;
  });
  const wall = (Date.now() - began) / 1000;
  return { seconds: children[0] + children[1], wall, share: (children[0] + children[1]) / wall, wakeups: wakeups.wakeups, ok: status === 0 };
}

// --- the run

const scratch = mkdtempSync(path.join(tmpdir(), "qm-footprint-"));
const dataDir = path.join(scratch, "data");
const backend = await startFakeBackend({});
const results = [];
let app;
let bare;
let picture;
let game;
try {
  // 1. The window open and idle, beside a bare web view running at the same
  // time: the libraries both map are shared between them alike, whatever
  // else runs on the machine.
  seedDataFolder(dataDir, {
    settings: { preferences: { highlights: { enabled: true } } },
  }, root);
  const env = {
    ...process.env,
    LOCALAPPDATA: dataDir,
    QUILLMARSH_API_BASE: backend.base,
    QUILLMARSH_MATCH_DATA_BASE: backend.origin,
    QUILLMARSH_REPLAY_HOST: backend.host,
    QUILLMARSH_GAME_ASSETS_BASE: backend.origin,
  };
  bare = startChild([bareView]);
  app = startChild([program], env);
  const appStarted = Date.now();
  await waitForLog(dataDir, "revealing the main window", 1, 60000, "the window");
  await sleep(15000);
  // The first minutes after the start are no idle: the vitals sampler runs
  // every second for the first three (every 5 s after them), the page's
  // code is still compiled to its faster tiers, and the game search has
  // not slowed down yet. They are measured and shown apart.
  const early = await cpuShare(app.pid, Math.min(SPAN, 60));
  const steadyAt = STEADY_AFTER_S * 1000 - (Date.now() - appStarted);
  if (steadyAt > 0) await sleep(steadyAt);
  const [appCpu, bareCpu] = await Promise.all([cpuShare(app.pid, SPAN), cpuShare(bare.pid, SPAN)]);
  const appFoot = footprint(app.pid);
  const bareFoot = footprint(bare.pid);
  await stop(bare);
  bare = null;
  console.log(`window open, idle: program ${mb(appFoot.pss)} MB PSS (main process ${mb(appFoot.mainPss)} MB PSS, ` +
    `${mb(appFoot.mainRss)} MB RSS), ${percent(appCpu.share)} of a core from ${STEADY_AFTER_S} s after its start ` +
    `(${percent(early.share)} in the minute after the window opened); bare WebKitGTK window ${mb(bareFoot.pss)} MB ` +
    `PSS, ${percent(bareCpu.share)} of a core`);
  console.log(`  processes: ${appFoot.processes}; bare: ${bareFoot.processes}`);
  console.log(`  wakeups a second: program ${appCpu.wakeups.toFixed(2)} (${appCpu.wakers}); bare ${bareCpu.wakeups.toFixed(2)} ` +
    `(${bareCpu.wakers})`);
  results.push(`ratio window-open idle PSS / bare WebKitGTK window: ${(appFoot.pss / bareFoot.pss).toFixed(2)}x (goal <= 1.3)`);
  results.push(`ratio window-open idle wakeups / bare WebKitGTK window: ${(appCpu.wakeups / Math.max(bareCpu.wakeups, 0.01)).toFixed(2)}x ` +
    `(goal <= 3; ${appCpu.wakeups.toFixed(2)} and ${bareCpu.wakeups.toFixed(2)} a second)`);
  results.push(`window-open idle CPU: ${percent(appCpu.share)} of a core (goal <= 0.30 %; bare window ${percent(bareCpu.share)})`);

  // 2. A match with recording, against ffmpeg's grab of the same display.
  picture = startChild(["env", "SDL_RENDER_DRIVER=software", "SDL_FRAMEBUFFER_ACCELERATION=0", "ffplay", "-v", "error",
    "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-an", "-noborder", "-left", "0", "-top", "0"]);
  game = await startGame("hideout");
  await waitForLog(dataDir, "schema resolved", 1, 60000, "the attach");
  await sleep(5000);
  const beforeMatch = footprint(app.pid);
  const mappedBefore = residentByMapping(app.pid);
  let started = 0;
  let recording;
  let grabbed;
  const matchPss = [];
  for (let match = 1; match <= MATCHES; ++match) {
    await game.step("phase match");
    await waitForLog(dataDir, "auto-capture: recording started", ++started, 60000, `match ${match}'s recording`);
    await sleep(3000);
    if (match === 1) {
      [recording, grabbed] = await Promise.all([cpuShare(app.pid, Math.min(SPAN, 30)),
        ffmpegGrabBeside(Math.min(SPAN, 30), path.join(scratch, "grab.mp4"))]);
    } else {
      await sleep(10000);
    }
    await game.step("phase post-game");
    await waitForLog(dataDir, "auto-capture: highlight-only, temp recording removed", match, 60000, `match ${match}'s end`);
    await game.step("phase hideout");
    const waited = Date.now();
    if (match === 1) {
      console.log(`match with recording: program ${percent(recording.share)} of a core (${recording.seconds.toFixed(2)} s ` +
        `in ${recording.wall.toFixed(1)} s), ${recording.wakeups.toFixed(0)} wakeups a second; beside it ffmpeg ` +
        `x11grab+libx264 ${percent(grabbed.share)} (${grabbed.seconds.toFixed(2)} s in ${grabbed.wall.toFixed(1)} s), ` +
        `${grabbed.wakeups.toFixed(0)} wakeups a second${grabbed.ok ? "" : ", ffmpeg FAILED"}`);
      console.log(`  the program's wakers: ${recording.wakers}`);
      results.push(`ratio recording / ffmpeg x11grab beside it: ${(recording.share / grabbed.share).toFixed(2)}x (goal <= 1.3)`);
      results.push(`ratio recording wakeups / ffmpeg's: ${(recording.wakeups / grabbed.wakeups).toFixed(2)}x (goal <= 2)`);
    }
    const rest = (match === 1 ? 60000 : 20000) - (Date.now() - waited);
    if (rest > 0) await sleep(rest);
    const after = footprint(app.pid);
    matchPss.push(after);
    if (match === 1 || match === MATCHES)
      console.log(`  the main process's resident memory grew since before the first match in: ` +
        `${growth(mappedBefore, residentByMapping(app.pid), 6) || "nothing of 1 MB or more"}`);
    console.log(`after match ${match} (${match === 1 ? 60 : 20} s after its end): ${mb(after.pss)} MB PSS (main process ` +
      `${mb(after.mainPss)} MB PSS, ${mb(after.mainRss)} MB RSS; ${after.processes})`);
  }
  console.log(`before the first match: ${mb(beforeMatch.pss)} MB PSS (main process ${mb(beforeMatch.mainPss)} MB PSS, ` +
    `${mb(beforeMatch.mainRss)} MB RSS; ${beforeMatch.processes})`);
  results.push(`ratio PSS 60 s after a match / before it: ${(matchPss[0].pss / beforeMatch.pss).toFixed(2)}x (goal 1.0; ` +
    `${mb(beforeMatch.pss)} MB -> ${mb(matchPss[0].pss)} MB)`);
  // The main process's RSS depends less on what else shares its libraries
  // (ffmpeg, the game, the picture) than its PSS, and not on the page the
  // window shows after the match (the current match page).
  results.push(`ratio main process RSS 60 s after a match / before it: ` +
    `${(matchPss[0].mainRss / beforeMatch.mainRss).toFixed(2)}x (${mb(beforeMatch.mainRss)} MB -> ${mb(matchPss[0].mainRss)} MB)`);
  if (matchPss.length > 1) {
    const perMatch = (matchPss.at(-1).mainRss - matchPss[0].mainRss) / (matchPss.length - 1);
    results.push(`memory per further recorded match: ${(perMatch / 1024).toFixed(1)} MB of the main process's RSS ` +
      `(${mb(matchPss[0].mainRss)} MB after the first, ${mb(matchPss.at(-1).mainRss)} MB after match ${matchPss.length})`);
  }
  for (const line of results) console.log(line);
  const load = readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
  console.log(`machine load average ${load} on ${spawnSync("nproc", { encoding: "utf8" }).stdout.trim()} processors`);
} catch (error) {
  console.error(String(error?.message ?? error));
  if (app) console.error(app.errors());
  process.exitCode = 1;
} finally {
  await game?.exit().catch(() => {});
  await stop(picture);
  await stop(app);
  await stop(bare);
  await backend.close?.();
  if (process.env.QM_BENCH_KEEP) console.log(`data kept in ${scratch}`);
  else rmSync(scratch, { recursive: true, force: true });
}
