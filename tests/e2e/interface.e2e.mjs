// The real program in a real window, driven through WebKit's own WebDriver:
// the interface loads from the embedded table, its content policy is in
// force, and commands, shell operations and events make the round trip.
//   node interface.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";

import { invokeInPage, runSession, settle } from "./harness.mjs";

await runSession(async ({ driver, check, sessionLog, artifacts, dataDir }) => {
  // The interface: served from the table, styled, its logo and bundle loaded.
  // The interface renders after the load event (the renderer schedules its
  // first commit), so wait for the mount before looking at it.
  const page = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const bundle = document.querySelector('script[type="module"]');
    const root = document.getElementById("root");
    let logo = null;
    const report = () => done({
      url: location.href,
      title: document.title,
      accent: getComputedStyle(document.documentElement).getPropertyValue("--ominous-green").trim(),
      logoWidth: logo ? logo.naturalWidth : -1,
      bundle: bundle ? bundle.getAttribute("src") : null,
      rooted: root.childElementCount > 0,
      platform: window.__QM__ && window.__QM__.platform,
    });
    const started = Date.now();
    const whenMounted = () => {
      logo = document.querySelector(".header-row__logo");
      if (!logo && Date.now() - started < 8000) { setTimeout(whenMounted, 50); return; }
      if (!logo || logo.complete) report();
      else { logo.addEventListener("load", report); logo.addEventListener("error", report); }
    };
    whenMounted();`);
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
    const finish = () => done({ ran: window.__qmInlineRan === true, violation });
    // The violation report is queued as a task; a loaded machine may take a
    // while to run it, so wait for it rather than for a fixed time.
    const cap = setTimeout(finish, 8000);
    document.addEventListener("securitypolicyviolation", (e) => {
      violation = e.effectiveDirective || e.violatedDirective;
      clearTimeout(cap);
      setTimeout(finish, 0);
    });
    const script = document.createElement("script");
    script.textContent = "window.__qmInlineRan = true;";
    document.head.appendChild(script);`);
  check("an injected inline script does not run", csp.ran === false);
  check("the refusal is the script policy's", String(csp.violation).startsWith("script-src"), String(csp.violation));

  // Images and requests to hosts outside the policy are refused before they leave.
  const outside = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const seen = [];
    const cap = setTimeout(() => done(seen), 8000);
    document.addEventListener("securitypolicyviolation", (e) => {
      seen.push(e.effectiveDirective || e.violatedDirective);
      const has = (prefix) => seen.some((d) => String(d).startsWith(prefix));
      if (has("img-src") && has("connect-src")) { clearTimeout(cap); done(seen); }
    });
    const img = new Image();
    img.src = "https://images.elsewhere.test/hero.png";
    document.body.appendChild(img);
    fetch("https://api.elsewhere.test/v1").catch(() => {});`);
  check("an image from an unlisted host is refused by img-src", outside.some((d) => String(d).startsWith("img-src")), String(outside));
  check("a request to an unlisted host is refused by connect-src", outside.some((d) => String(d).startsWith("connect-src")), String(outside));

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

  // Local media: a stored clip's thumbnail loads through the media scheme
  // under the address the bridge forms; a picture beside it, in no clip and
  // outside the capture folder, does not.
  const shots = path.join(dataDir, "shots é");
  mkdirSync(shots, { recursive: true });
  const thumbnail = path.join(shots, "clip 1.jpg");
  const stranger = path.join(shots, "other.jpg");
  for (const file of [thumbnail, stranger])
    execFileSync("ffmpeg", ["-loglevel", "error", "-f", "lavfi", "-i", "color=red:s=8x6", "-frames:v", "1", "-y", file]);
  const clipsDb = path.join(dataDir, "quillmarsh-companion", "clips", "clips.db");
  const quoted = (text) => `'${text.replaceAll("'", "''")}'`;
  execFileSync("sqlite3", ["-cmd", ".timeout 5000", clipsDb,
    "INSERT INTO clips (match_id, timestamp, file_path, thumbnail_path, created_at) " +
      `VALUES ('7', 1, ${quoted(path.join(shots, "clip 1.mp4"))}, ${quoted(thumbnail)}, 1);`]);
  const images = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const load = (file) => new Promise((resolve) => {
      const img = document.createElement("img");
      img.onload = () => resolve({ loaded: true, width: img.naturalWidth, src: img.src });
      img.onerror = () => resolve({ loaded: false, src: img.src });
      img.src = window.__QM__.fileUrl(file);
      document.body.appendChild(img);
    });
    Promise.all([load(arguments[0]), load(arguments[1])]).then(done);`, thumbnail, stranger);
  check(
    "a clip's thumbnail loads from the media scheme",
    images[0].loaded && images[0].width === 8 && images[0].src.startsWith("qm-asset://localhost/"),
    JSON.stringify(images[0]),
  );
  check("a picture in no clip and outside the capture folder does not load", images[1].loaded === false,
    JSON.stringify(images[1]));

  await settle(driver);
  writeFileSync(path.join(artifacts, "e2e-interface.png"), Buffer.from(await driver.takeScreenshot(), "base64"));

  // The main window sets no icon of its own: it shows the program's default.
  const icon = execFileSync("xprop", ["-name", "Quillmarsh Rarivuzaz", "_NET_WM_ICON"], { encoding: "utf8" });
  check("the window shows the 32 by 32 default icon", /Icon \(32 x 32\)/.test(icon), icon.slice(0, 80));

  const log = sessionLog();
  check("the malformed message was logged", log.includes("bridge: malformed message ignored"));
  check("the tokenless message was logged", log.includes("bridge: message without the window's token ignored"));
  check("the breadcrumb reached the session log", log.includes("e2e breadcrumb"));
  check("the main window was revealed", log.includes("revealing the main window ("));
});
