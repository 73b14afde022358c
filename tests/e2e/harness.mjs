// The end-to-end harness: starts WebKitWebDriver, opens a session that
// launches the real program in automation mode with a data folder of its
// own, hands the test body a driver and a few helpers, and ends everything.
// Tests run inside scripts/with-desktop.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";

const APP_NAME = "quillmarsh-rarivuzaz";

export const within = (ms, promise, what) =>
  Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error(`timed out: ${what}`)), ms))]);

// Polls `predicate` (which may be async) until it holds; throws naming `what`.
export async function waitFor(what, predicate, ms = 60000) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (await predicate()) return true;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}`);
}

const freePort = () =>
  new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });

async function waitForPort(port, ms) {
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

// Runs `cmd` through the page's bridge; resolves to { ok, value }.
export const invokeInPage = (driver, cmd, args) =>
  driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__QM__.invoke(arguments[0], arguments[1]).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, value: String(error) }));`,
    cmd,
    args ?? {},
  );

// Waits two animation frames, so a screenshot shows what was just rendered.
export const settle = (driver) =>
  driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    requestAnimationFrame(() => requestAnimationFrame(() => done()));`);

// argv: <program> <webui-dir> <artifact-dir>. Exits the process with the verdict.
// `options.setup({ program, dataDir, artifacts })`, when given, runs before the
// session starts and may return another `program` to launch and `env` to add.
export async function runSession(body, options = {}) {
  const [program, webuiDir, artifacts] = process.argv.slice(2);
  if (!program || !webuiDir || !artifacts) {
    console.error("usage: <test>.e2e.mjs <program> <webui-dir> <artifact-dir>");
    process.exit(2);
  }
  const require = createRequire(path.join(path.resolve(webuiDir), "package.json"));
  const { Builder } = require("selenium-webdriver");
  const dataDir = mkdtempSync(path.join(tmpdir(), "qm-e2e-"));
  mkdirSync(artifacts, { recursive: true });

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
  try {
    const prepared = options.setup ? await options.setup({ program, dataDir, artifacts }) : {};
    const binary = path.resolve(prepared?.program ?? program);
    const port = await freePort();
    driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--replace-on-new-session"], {
      env: { ...process.env, LOCALAPPDATA: dataDir, QUILLMARSH_LOG: "debug", ...(prepared?.env ?? {}) },
      stdio: ["ignore", "inherit", "inherit"],
    });
    await waitForPort(port, 10000);
    // A program that does not allow automation leaves this request hanging.
    driver = await within(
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
    await driver.manage().setTimeouts({ script: 10000, pageLoad: 20000 });
    await within(
      20000,
      driver.wait(async () => (await driver.executeScript("return document.readyState")) === "complete", 20000),
      "page load",
    );
    await body({ driver, check, sessionLog, artifacts, dataDir, program: binary });
  } catch (error) {
    check("end-to-end run", false, error?.stack ?? String(error));
    const log = sessionLog();
    if (log) console.log("--- session log\n" + log.split("\n").slice(-40).join("\n"));
  } finally {
    if (driver) await within(10000, driver.quit(), "session end").catch(() => {});
    if (driverProcess) driverProcess.kill("SIGTERM");
    rmSync(dataDir, { recursive: true, force: true });
  }
  console.log(`e2e: ${passed} passed, ${failed} failed`);
  process.exit(failed === 0 && passed > 0 ? 0 : 1);
}
