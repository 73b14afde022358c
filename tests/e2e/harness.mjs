// The end-to-end harness: starts WebKitWebDriver, opens a session that
// launches the real program in automation mode with a data folder of its
// own, a loopback fake of the product backend (which also stands in for
// the public match-data, replay and game-assets hosts), a fake Discord
// client, a fake `xdg-open` and, when asked, the fake game; hands the test
// body a driver and a few helpers, and ends everything.
// Tests run inside scripts/with-desktop.
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";

import { startFakeBackend } from "./fake_backend.mjs";
import { startFakeDiscord } from "./fake_discord.mjs";
import { startGame } from "./fake_game.mjs";
import { startPartyFake } from "./party_fake.mjs";
import { seedDataFolder } from "./seed.mjs";

export { matchRow, seedDataFolder } from "./seed.mjs";

const APP_NAME = "quillmarsh-rarivuzaz";

export const within = (ms, promise, what) =>
  Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error(`timed out: ${what}`)), ms))]);

// Polls `predicate` (which may be async) until it holds; throws naming `what`.
// A script cut off by the page's own reload counts as "not yet".
export async function waitFor(what, predicate, ms = 60000) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    try {
      if (await predicate()) return true;
    } catch (error) {
      if (error?.name !== "NoSuchFrameError") throw error;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}`);
}

export const freePort = () =>
  new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });

export async function waitForPort(port, ms) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, "127.0.0.1", () => {
        socket.end();
        resolve(true);
      });
      socket.on("error", () => resolve(false));
    });
    if (open) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error("the WebDriver server did not start");
}

// The program is the driver's child; a new one must not start while the
// old one still holds the single-instance gate, or it would hand over, and
// nothing may touch app.db while the old one still has it open.
const threadStates = (pid) => {
  const tasks = readdirSync(`/proc/${pid}/task`);
  return tasks.flatMap((tid) => {
    try {
      const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
      return [stat.slice(stat.lastIndexOf(")") + 2).split(" ")[0]];
    } catch {
      return [];
    }
  });
};

// A killed program's main thread turns zombie at once, while its other
// threads can take seconds on a loaded machine to end; its files (app.db,
// its journal, the gate's lock) close only with the last of them. It counts
// as running while any thread is not a zombie.
const stillRunning = (pid) => {
  try {
    return threadStates(pid).some((state) => state !== "Z" && state !== "X");
  } catch {
    return false;
  }
};

const childrenOf = (parentPid) => {
  try {
    return readdirSync("/proc").filter((entry) => {
      if (!/^\d+$/.test(entry)) return false;
      try {
        const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
        const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        return Number(fields[1]) === parentPid && stillRunning(entry);
      } catch {
        return false;
      }
    });
  } catch {
    return [];
  }
};

// Ending the WebDriver session closes the window, and a program that
// closes to the tray lives on: what is still running then is ended.
async function endChildren(parentPid) {
  const gone = async (ms) => {
    const deadline = Date.now() + ms;
    while (Date.now() < deadline && childrenOf(parentPid).length > 0) await new Promise((r) => setTimeout(r, 50));
    return childrenOf(parentPid).length === 0;
  };
  // A loaded machine can take seconds to run the exit routine.
  for (const signal of ["SIGTERM", "SIGKILL"]) {
    if (await gone(10000)) return;
    for (const pid of childrenOf(parentPid)) {
      try {
        process.kill(Number(pid), signal);
      } catch {}
    }
  }
  await gone(15000);
}

// Whether the main window is mapped on the desktop's X server (hidden to
// the tray, it is not).
export const WINDOW_TITLE = "Quillmarsh Rarivuzaz";
export function windowShown() {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${WINDOW_TITLE}$`], { encoding: "utf8" }).trim() !== "";
  } catch {
    return false;
  }
}

// Runs `cmd` through the page's bridge; resolves to { ok, value }. A page
// that has just loaded may not have its bridge yet: the script waits for it.
export const invokeInPage = (driver, cmd, args) =>
  driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const [cmd, args] = arguments;
     const since = Date.now();
     const run = () => {
       if (!window.__QM__) {
         if (Date.now() - since < 8000) return setTimeout(run, 50);
         return done({ ok: false, value: "the page has no bridge" });
       }
       try {
         window.__QM__.invoke(cmd, args).then(
           (value) => done({ ok: true, value }),
           (error) => done({ ok: false, value: String(error) }));
       } catch (error) {
         done({ ok: false, value: String(error) });
       }
     };
     run();`,
    cmd,
    args ?? {},
  );

// Waits two animation frames, so a screenshot shows what was just rendered.
// A machine so loaded that no frame comes within 3 s still gets its
// screenshot, of whatever is painted by then.
export const settle = (driver) =>
  driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    setTimeout(done, 3000);
    requestAnimationFrame(() => requestAnimationFrame(() => done()));`);

// A WebDriver session composites the web view through GL, which its
// screenshots need; without graphics hardware users get a view composited
// without GL. A test of what they get (options.userCompositing, or
// QM_E2E_USER_COMPOSITING=1 for any test) starts the program with the
// variable that asks for their compositing, and its `shot` is taken from the
// X server, since WebKit answers no WebDriver screenshot of such a view.
export const USER_COMPOSITING_VARIABLE = "QUILLMARSH_AUTOMATION_USER_COMPOSITING";
const userCompositingAsked = (options) => options.userCompositing === true || process.env.QM_E2E_USER_COMPOSITING === "1";

// The main window as the X server shows it, written to `file` (ImageMagick's
// import of the screen, cut to the window's place on it).
export function desktopShot(file) {
  const id = execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${WINDOW_TITLE}$`], { encoding: "utf8" })
    .trim().split("\n")[0];
  const geometry = execFileSync("xdotool", ["getwindowgeometry", "--shell", id], { encoding: "utf8" });
  const value = (name) => Number(new RegExp(`^${name}=(\\d+)$`, "m").exec(geometry)?.[1] ?? 0);
  const crop = `${value("WIDTH")}x${value("HEIGHT")}+${value("X")}+${value("Y")}`;
  execFileSync("import", ["-window", "root", "-crop", crop, "+repage", file], { timeout: 20000 });
  return file;
}

// The browser sign-in, round trip: the header's "Sign In" starts the
// program's loopback listener, the held link (the fallback line's title)
// names its port and the sign-in's state, and the request the sign-in page
// would redirect to carries the token and the state. The fake backend answers the exchange and the later
// validations with the profile. Resolves once the header shows the name.
// Removes a session's folder, trying again for a while when something still
// writes into it.
async function removeWhenSettled(folder) {
  for (let attempt = 0; ; attempt += 1) {
    try {
      rmSync(folder, { recursive: true, force: true });
      return;
    } catch (error) {
      if (attempt >= 40) {
        console.log(`note: left ${folder} behind (${error.code ?? error})`);
        return;
      }
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
  }
}

export const E2E_ACCOUNT = { accountId: "41234567", name: "E2E Player", appToken: "app-token-e2e" };

// `account.shown`: the name as the header shows it, when not the name itself.
export async function signIn({ driver, backend }, account = E2E_ACCOUNT) {
  const profile = { name: account.name, avatarUrl: null };
  const signedIn = { success: true, appToken: account.appToken, accountId: account.accountId, profile };
  backend.route("/auth/token/exchange", signedIn);
  backend.route("/auth/token/validate", { success: true, accountId: account.accountId, profile });
  await waitFor("the Sign In button", () =>
    driver.executeScript(`return !!document.querySelector(".steam-sign-in__button:not([disabled])")`), 30000);
  await driver.executeScript(`document.querySelector(".steam-sign-in__button").click()`);
  let link = "";
  await waitFor("the held sign-in link", async () => {
    link = await driver.executeScript(`return document.querySelector(".steam-sign-in__fallback")?.title ?? ""`);
    return link !== "";
  }, 15000);
  const { port, state } = Object.fromEntries(new URL(link).searchParams);
  // The site sends the sign-in's state back with the token. What the
  // listener answers the browser does not matter here.
  const callbackStatus = await fetch(`http://127.0.0.1:${port}/callback?token=e2e&state=${state}`)
    .then(async (reply) => (await reply.text(), reply.status))
    .catch(() => 0);
  await waitFor("the signed-in name in the header", async () =>
    (await driver.executeScript(`return document.querySelector(".account-section__name")?.textContent ?? ""`)) ===
      (account.shown ?? account.name),
  15000);
  return { link, port: Number(port), callbackStatus };
}

// The fake game, one at a time: `start(scenario)` starts a scenario of
// the fake game's program with $HOME/.steam/registry.vdf naming its local
// account (Steam's active user), so the program attaches to it and takes
// that account for the local one. The handle is the one of fake_game.mjs
// ({pid, root, step(line), exit()}) plus `account`, the local account id as
// text. What runs at the end of the session is ended with it.
function gameHolder() {
  let handle = null;
  const registry = () => path.join(process.env.HOME || tmpdir(), ".steam", "registry.vdf");
  const holder = {
    get handle() {
      return handle;
    },
    async start(scenario, options = {}) {
      if (handle) throw new Error("a fake game already runs; end it first");
      const started = await startGame(scenario, { ...options, registry: true });
      const text = readFileSync(registry(), "utf8");
      const account = /"ActiveUser"\s+"(\d+)"/.exec(text)?.[1] ?? null;
      handle = { ...started, account };
      return handle;
    },
    // Resolves to the game's exit code.
    async end(code = 0) {
      const running = handle;
      handle = null;
      if (!running) return null;
      return within(15000, running.exit(code), "the fake game's exit").catch(() => {
        try {
          process.kill(running.pid, "SIGKILL");
        } catch {}
        return null;
      });
    },
  };
  return holder;
}

// Thrown by a test that needs what this machine lacks (`need`, such as
// "mounting a tmpfs"): where a developer runs it, the run ends with the
// reason and the exit code CTest counts as skipped; under CI (CI=true) it
// fails with the reason, so a CI machine never passes with a test unrun.
export class Skip extends Error {
  constructor(need, detail = "") {
    super(`needs ${need}${detail ? `; ${detail}` : ""}`);
  }
}
export const SKIP_EXIT_CODE = 77;

export const ciRun = () => /^(true|1)$/i.test(process.env.CI ?? "");

// Ends the run of a test that cannot run here. `make test` counts the
// skips by reason from what is left in QM_TEST_REPORTS.
function endSkipped(reason) {
  if (ciRun()) {
    console.log(`FAIL this machine cannot run the test, and CI=true: ${reason}`);
    console.log("e2e: 0 passed, 1 failed");
    process.exit(1);
  }
  const reports = process.env.QM_TEST_REPORTS;
  if (reports) {
    const name = `e2e_${path.basename(process.argv[1] ?? "unknown").replace(/\.e2e\.mjs$/, "")}`;
    mkdirSync(reports, { recursive: true });
    writeFileSync(path.join(reports, `${name}.skipped`), `${reason}\n`);
  }
  console.log(`e2e: skipped: ${reason}`);
  process.exit(SKIP_EXIT_CODE);
}

// Records what the program asked the system browser to open.
function fakeXdgOpen(scratch) {
  const bin = path.join(scratch, "bin");
  const record = path.join(scratch, "xdg-open.jsonl");
  mkdirSync(bin, { recursive: true });
  writeFileSync(
    path.join(bin, "xdg-open"),
    `#!${process.execPath}\nrequire("node:fs").appendFileSync(${JSON.stringify(record)}, JSON.stringify(process.argv.slice(2)) + "\\n");\n`,
  );
  chmodSync(path.join(bin, "xdg-open"), 0o755);
  const opened = () =>
    existsSync(record) ? readFileSync(record, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line)) : [];
  return { bin, opened };
}

// WebKitGTK maps GTK's animation switch to prefers-reduced-motion, so
// screenshots show every widget in its end state; a test of the animations
// themselves (options.animations) turns it on.
function setAnimations(enabled) {
  const config = process.env.XDG_CONFIG_HOME || path.join(process.env.HOME || tmpdir(), ".config");
  mkdirSync(path.join(config, "gtk-3.0"), { recursive: true });
  writeFileSync(path.join(config, "gtk-3.0", "settings.ini"), `[Settings]\ngtk-enable-animations=${enabled}\n`);
}

// The interface's own error reports and its console errors and warnings,
// as the program logged them (target telemetry::js).
export function jsProblemsIn(log) {
  return log
    .split("\n")
    .filter((line) => line.includes("::telemetry::js: "))
    .filter((line) => !/ level="(debug|info)"/.test(line));
}

// argv: <program> <webui-dir> <artifact-dir>. Exits the process with the verdict.
// options.dataDir: either an async function that makes the data folder the
// program gets (LOCALAPPDATA) and returns it, left in place afterwards; or
// what to seed into a fresh temporary folder before the start (see
// seedDataFolder: settings, matches, history, clips, files, and firstRun:
// true for a start on which the first-run tour opens; without it every
// folder, a test's own too, holds a user who has been through the tour).
// options.backend: the fake backend's routes (path below the API base →
// reply); it runs in every session, empty by default, so the program's
// backend client never leaves the machine.
// options.env: variables added to the program's environment, or a function
// of { backend } that returns them (for addresses of the fake backend).
// options.animations: true keeps GTK's animations on (the page then does not
// prefer reduced motion).
// options.game: a scenario of the fake game to start before the program
// (see gameHolder); the body can also start one later with game.start().
// options.party: true, or scripted answers ({ "/ws/lfg": { TYPE: reply } }),
// starts the fake party and board-game services (party_fake.mjs) as the
// program's site origin; the body gets it as `party`.
// The body may call restart() to end the program and start it again on the
// same folder, running `between()` while no program runs; it resolves to
// the new driver. It also gets `backend` (routes and recorded requests, for
// the outside hosts too), `discord` (the fake Discord client's frames),
// `game` (the fake game), `emit(event, payload)`, `shot(name)`,
// `jsProblems()` and `opened()` (the fake xdg-open's calls).
// `options.setup({ program, dataDir, artifacts })`, when given, runs before the
// session starts and may return another `program` to launch and `env` to add.
// A web view process that crashes under a loaded machine takes the WebDriver
// session with it (WebKit's own fault, seen once in some hundred runs). The
// session then runs once more from a fresh data folder, loudly; a second
// crash fails the test.
const webProcessCrashed = (error, log) =>
  /page crash/.test(String(error?.message ?? "")) || /web view process ended \(reason 0\)/.test(log);

export async function runSession(body, options = {}) {
  for (let attempt = 1; ; attempt += 1) {
    const outcome = await runSessionOnce(body, options);
    if (outcome.crashed && attempt === 1) {
      console.log("the web view's process crashed: running the whole session once more");
      continue;
    }
    if (outcome.skipped !== undefined && outcome.failed === 0) endSkipped(outcome.skipped);
    console.log(`e2e: ${outcome.passed} passed, ${outcome.failed} failed`);
    process.exit(outcome.failed === 0 && outcome.passed > 0 ? 0 : 1);
  }
}

async function runSessionOnce(body, options) {
  const [program, webuiDir, artifacts] = process.argv.slice(2);
  if (!program || !webuiDir || !artifacts) {
    console.error("usage: <test>.e2e.mjs <program> <webui-dir> <artifact-dir>");
    process.exit(2);
  }
  const require = createRequire(path.join(path.resolve(webuiDir), "package.json"));
  const { Builder } = require("selenium-webdriver");
  mkdirSync(artifacts, { recursive: true });
  const ownsDataDir = typeof options.dataDir !== "function";
  let dataDir;
  try {
    const sourceRoot = path.dirname(path.resolve(webuiDir));
    if (ownsDataDir) {
      dataDir = mkdtempSync(path.join(tmpdir(), "qm-e2e-"));
      // Even an empty seed holds the default preferences of every test.
      seedDataFolder(dataDir, options.dataDir ?? {}, sourceRoot);
    } else {
      dataDir = await options.dataDir();
      // A folder the test made gets the default seed beside what it holds.
      seedDataFolder(dataDir, { keepSettings: true }, sourceRoot);
    }
  } catch (error) {
    if (!(error instanceof Skip)) throw error;
    endSkipped(error.message);
  }

  let passed = 0;
  let failed = 0;
  const check = (name, ok, detail = "") => {
    if (ok) passed += 1;
    else failed += 1;
    console.log(`${ok ? "ok  " : "FAIL"} ${name}${ok || !detail ? "" : `: ${detail}`}`);
  };
  const sessionLog = () => {
    const logs = path.join(dataDir, "quillmarsh-companion", "logs");
    try {
      return readdirSync(logs)
        .filter((f) => f.endsWith(".log"))
        .map((f) => readFileSync(path.join(logs, f), "utf8"))
        .join("\n");
    } catch {
      return "";
    }
  };

  let driverProcess;
  let driver;
  let skipped;
  let crashed = false;
  let backend;
  let discord;
  const game = gameHolder();
  let party;
  const scratch = mkdtempSync(path.join(tmpdir(), "qm-e2e-tools-"));
  try {
    const prepared = options.setup ? await options.setup({ program, dataDir, artifacts }) : {};
    const binary = path.resolve(prepared?.program ?? program);
    backend = await startFakeBackend(options.backend ?? {});
    // Inside a desktop the runtime folder is the desktop's own; elsewhere the
    // socket goes to the scratch folder, where no Discord client looks.
    discord = await startFakeDiscord(process.env.XDG_RUNTIME_DIR || scratch);
    if (options.game) await game.start(options.game);
    if (options.party) party = await startPartyFake(require, options.party === true ? {} : options.party);
    const xdgOpen = fakeXdgOpen(scratch);
    setAnimations(options.animations === true);
    const port = await freePort();
    const userCompositing = userCompositingAsked(options);
    driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--replace-on-new-session"], {
      env: {
        ...process.env,
        LOCALAPPDATA: dataDir,
        QUILLMARSH_LOG: "debug",
        QUILLMARSH_API_BASE: backend.base,
        // Nothing the program reads leaves the machine.
        QUILLMARSH_MATCH_DATA_BASE: backend.origin,
        QUILLMARSH_REPLAY_HOST: backend.host,
        QUILLMARSH_GAME_ASSETS_BASE: backend.origin,
        ...(party ? { QUILLMARSH_SITE_ORIGIN: party.origin } : {}),
        PATH: `${xdgOpen.bin}:${process.env.PATH ?? "/usr/bin:/bin"}`,
        ...(typeof options.env === "function" ? options.env({ backend }) : (options.env ?? {})),
        ...(prepared?.env ?? {}),
        ...(userCompositing ? { [USER_COMPOSITING_VARIABLE]: "1" } : {}),
      },
      stdio: ["ignore", "inherit", "inherit"],
    });
    await waitForPort(port, 10000);
    const open = async () => {
      // A program that does not allow automation leaves this request hanging.
      const opened = await within(
        30000,
        new Builder()
          .usingServer(`http://127.0.0.1:${port}`)
          .withCapabilities({
            browserName: APP_NAME,
            "webkitgtk:browserOptions": { binary, args: ["--automation"] },
          })
          .build(),
        "new WebDriver session",
      );
      await opened.manage().setTimeouts({ script: 10000, pageLoad: 20000 });
      await within(
        20000,
        opened.wait(async () => (await opened.executeScript("return document.readyState")) === "complete", 20000),
        "page load",
      );
      return opened;
    };
    driver = await open();
    const restart = async (between) => {
      const old = driver;
      driver = undefined;
      await within(10000, old.quit(), "session end").catch(() => {});
      await endChildren(driverProcess.pid);
      if (between) await between();
      driver = await open();
      return driver;
    };
    const emit = (event, payload) => invokeInPage(driver, "shell:event|emit", { event, payload: payload ?? null });
    // The first screenshot of a session shows whatever was painted at the
    // window's first reveal; a throwaway one makes the next current.
    let primed = false;
    const shot = async (name) => {
      await settle(driver);
      const file = path.join(artifacts, `${name}.png`);
      if (userCompositing) return desktopShot(file);
      if (!primed) {
        primed = true;
        await driver.takeScreenshot();
        await settle(driver);
      }
      writeFileSync(file, Buffer.from(await driver.takeScreenshot(), "base64"));
      return file;
    };
    const jsProblems = () => jsProblemsIn(sessionLog());
    await body({
      driver, check, sessionLog, artifacts, dataDir, restart, program: binary,
      backend, discord, game, emit, shot, jsProblems, opened: xdgOpen.opened, party,
    });
  } catch (error) {
    if (error instanceof Skip) {
      skipped = error.message;
    } else {
      check("end-to-end run", false, error?.stack ?? String(error));
      const log = sessionLog();
      crashed = webProcessCrashed(error, log);
      if (log) console.log("--- session log\n" + log.split("\n").slice(-40).join("\n"));
    }
  } finally {
    if (driver) await within(10000, driver.quit(), "session end").catch(() => {});
    // The program outlives a crashed session and would hold the single
    // instance against the next attempt.
    if (crashed && driverProcess) await endChildren(driverProcess.pid);
    if (driverProcess) driverProcess.kill("SIGTERM");
    await game.end();
    if (discord) await discord.close();
    if (backend) await backend.close();
    if (party) await party.close();
    // The program may still be writing its last files as it exits (an
    // enriched match, the log): removal tries again while that settles, and
    // a folder it still cannot remove is left behind, not counted a failure.
    await removeWhenSettled(scratch);
    if (ownsDataDir) await removeWhenSettled(dataDir);
  }
  return { passed, failed, skipped, crashed };
}
