// The real program in a real window, driven through WebKit's own WebDriver:
// the interface loads from the embedded table, its content policy is in
// force, and commands, shell operations and events make the round trip.
//   node interface.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";

const [program, webuiDir, artifacts] = process.argv.slice(2);
if (!program || !webuiDir || !artifacts) {
  console.error("usage: interface.e2e.mjs <program> <webui-dir> <artifact-dir>");
  process.exit(2);
}
const require = createRequire(path.join(path.resolve(webuiDir), "package.json"));
const { Builder } = require("selenium-webdriver");

const APP_NAME = "quillmarsh-rarivuzaz";
const dataDir = mkdtempSync(path.join(tmpdir(), "qm-e2e-"));
mkdirSync(artifacts, { recursive: true });

let passed = 0;
let failed = 0;
const check = (name, ok, detail = "") => {
  if (ok) passed += 1;
  else failed += 1;
  console.log(`${ok ? "ok  " : "FAIL"} ${name}${ok || !detail ? "" : `: ${detail}`}`);
};

const within = (ms, promise, what) =>
  Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error(`timed out: ${what}`)), ms))]);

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

// Runs in the page; `done` is the WebDriver callback.
const invokeInPage = (driver, cmd, args) =>
  driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__QM__.invoke(arguments[0], arguments[1]).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, value: String(error) }));`,
    cmd,
    args ?? {},
  );

let driverProcess;
let driver;
try {
  const port = await freePort();
  driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--replace-on-new-session"], {
    env: { ...process.env, LOCALAPPDATA: dataDir, QUILLMARSH_LOG: "debug" },
    stdio: ["ignore", "inherit", "inherit"],
  });
  await waitForPort(port, 10000);

  driver = await within(
    30000,
    new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: APP_NAME,
        "webkitgtk:browserOptions": { binary: path.resolve(program), args: ["--automation"] },
      })
      .build(),
    "new WebDriver session",
  );
  await driver.manage().setTimeouts({ script: 10000, pageLoad: 20000 });

  // The interface: served from the table, styled, its logo and bundle loaded.
  await within(
    20000,
    driver.wait(async () => (await driver.executeScript("return document.readyState")) === "complete", 20000),
    "page load",
  );
  const page = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const logo = document.querySelector(".header-row__logo");
    const bundle = document.querySelector('script[type="module"]');
    const report = () => done({
      url: location.href,
      title: document.title,
      accent: getComputedStyle(document.documentElement).getPropertyValue("--ominous-green").trim(),
      logoWidth: logo ? logo.naturalWidth : -1,
      bundle: bundle ? bundle.getAttribute("src") : null,
      rooted: document.getElementById("root").childElementCount > 0,
      platform: window.__QM__ && window.__QM__.platform,
    });
    if (!logo || logo.complete) report();
    else { logo.addEventListener("load", report); logo.addEventListener("error", report); }`);
  check("the page comes from the app scheme", page.url === "quillmarsh://localhost/", page.url);
  check("the index page is the interface's", page.title === "Quillmarsh Rarivuzaz", page.title);
  check("the bundle is a hashed module script", /^\/assets\/index-[\w-]+\.js$/.test(page.bundle ?? ""), page.bundle);
  check("the interface mounted", page.rooted === true);
  check("the stylesheet applies", page.accent === "#69e799", page.accent);
  check("the logo image loaded from the table", page.logoWidth > 0, String(page.logoWidth));
  check("the bridge names the platform", page.platform === "linux", String(page.platform));

  // The policy: an inline script injected now is refused.
  const csp = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    let violation = null;
    document.addEventListener("securitypolicyviolation", (e) => { violation = e.effectiveDirective || e.violatedDirective; });
    const script = document.createElement("script");
    script.textContent = "window.__qmInlineRan = true;";
    document.head.appendChild(script);
    setTimeout(() => done({ ran: window.__qmInlineRan === true, violation }), 200);`);
  check("an injected inline script does not run", csp.ran === false);
  check("the refusal is the script policy's", String(csp.violation).startsWith("script-src"), String(csp.violation));

  // Commands: a reply, a refusal, an unknown name.
  const mode = await invokeInPage(driver, "app_mode");
  check(
    "a command answers",
    mode.ok && mode.value.ingest === false && mode.value.version === "1.0.4",
    JSON.stringify(mode),
  );
  const version = await invokeInPage(driver, "shell:app|version");
  check("a granted shell operation answers", version.ok && version.value === "1.0.4", JSON.stringify(version));
  const refused = await invokeInPage(driver, "shell:window|set_title", { title: "x" });
  check(
    "an operation outside the grants is refused",
    !refused.ok && refused.value === "Command shell:window|set_title not allowed by ACL",
    refused.value,
  );
  const unknown = await invokeInPage(driver, "no_such_command");
  check("an unknown command is not found", !unknown.ok && unknown.value === "Command no_such_command not found", unknown.value);

  // Events: a subscription through the shell hears an emitted event.
  const event = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    window.__QM__.listen("qm-e2e-ping", (payload) => done({ ok: true, payload }))
      .then(() => window.__QM__.invoke("shell:event|emit", { event: "qm-e2e-ping", payload: { n: 7 } }))
      .catch((error) => done({ ok: false, payload: String(error) }));`);
  check("an emitted event reaches its listener", event.ok && event.payload?.n === 7, JSON.stringify(event));

  // Messages the channel must shrug off; the channel keeps working after them.
  await driver.executeScript(`
    window.webkit.messageHandlers.qm.postMessage("{not json");
    window.webkit.messageHandlers.qm.postMessage(JSON.stringify({ id: 1, cmd: "app_mode", args: {} }));`);
  const after = await invokeInPage(driver, "app_mode");
  check("the channel survives malformed messages", after.ok === true, JSON.stringify(after));
  const breadcrumb = await invokeInPage(driver, "report_js_breadcrumb", { level: "info", message: "e2e breadcrumb" });
  check("a breadcrumb is accepted", breadcrumb.ok === true, JSON.stringify(breadcrumb));

  await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    requestAnimationFrame(() => requestAnimationFrame(() => done()));`);
  writeFileSync(path.join(artifacts, "e2e-interface.png"), Buffer.from(await driver.takeScreenshot(), "base64"));

  // The main window sets no icon of its own: it shows the program's default.
  const icon = execFileSync("xprop", ["-name", "Quillmarsh Rarivuzaz", "_NET_WM_ICON"], { encoding: "utf8" });
  check("the window shows the 32 by 32 default icon", /Icon \(32 x 32\)/.test(icon), icon.slice(0, 80));

  const log = sessionLog();
  check("the malformed message was logged", log.includes("bridge: malformed message ignored"));
  check("the tokenless message was logged", log.includes("bridge: message without the window's token ignored"));
  check("the breadcrumb reached the session log", log.includes("e2e breadcrumb"));
  check("the main window was revealed", log.includes("main window revealed ("));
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
