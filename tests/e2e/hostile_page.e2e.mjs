// What a hostile script inside the page can throw at the command channel,
// against the real program: messages nested far too deep, replies too deep
// to hand back, raw messages with any id, one enormous error report, a
// reel export of 150 MB and documents of 100 MB, refused by their size
// before they are read.
// Every call settles and the program answers the next one.
//   node hostile_page.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

import { invokeInPage, runSession } from "./harness.mjs";

const LINE_CAP = 64 * 1024;
const nested = (depth) => "[".repeat(depth) + "]".repeat(depth);

// A setting stored before this build refused such values, read back later.
const seedDeepSetting = async () => {
  const dataDir = mkdtempSync(path.join(tmpdir(), "qm-e2e-hostile-"));
  const folder = path.join(dataDir, "quillmarsh-companion");
  mkdirSync(folder, { recursive: true });
  execFileSync("sqlite3", [
    path.join(folder, "app.db"),
    `CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT); INSERT INTO settings VALUES ('deep', '${nested(4000)}');`,
  ]);
  return dataDir;
};

// Calls invoke() in the page with its JSON.stringify taken over once, as a
// hostile script in the page could: the message text posted, token and
// all, is rewritten by `how` ("deep": 60,000 levels of args; "bad-id": an
// id that is not a number).
const invokeRewritten = (driver, cmd, args, how) =>
  driver.executeAsyncScript(
    `const [cmd, args, how, done] = arguments;
     const real = JSON.stringify;
     JSON.stringify = (message) => {
       JSON.stringify = real;
       if (how === "bad-id") return real({ ...message, id: "not-a-number" });
       return real({ t: message.t, cmd: message.cmd }).slice(0, -1) +
         ',"args":' + "[".repeat(60000) + "]".repeat(60000) + "}";
     };
     window.__QM__.invoke(cmd, args).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, value: String(error) }));`,
    cmd,
    args,
    how,
  );

const logBytes = (dataDir) => {
  const logs = path.join(dataDir, "quillmarsh-companion", "logs");
  return readdirSync(logs)
    .filter((f) => f.endsWith(".log"))
    .reduce((sum, f) => sum + statSync(path.join(logs, f)).size, 0);
};

await runSession(
  async ({ driver, check, sessionLog, dataDir }) => {
    // 60,000 levels of args with the window's token: refused at parse time
    // with the argument error, and the program lives on.
    const deep = await invokeRewritten(driver, "app_mode", {}, "deep");
    check(
      "a message nested 60,000 deep is refused with the argument error",
      !deep.ok && deep.value === "invalid args `args` for command `app_mode`: nested deeper than 512 levels",
      JSON.stringify(deep),
    );
    const next = await invokeInPage(driver, "app_mode");
    check("the program answers the next call", next.ok && next.value.version === "1.0.4", JSON.stringify(next));

    // A reply too deep to hand back settles with the reason.
    const deepReply = await invokeInPage(driver, "app_setting_get", { key: "deep" });
    check(
      "a reply nested 4,000 deep settles with an error",
      !deepReply.ok && deepReply.value.includes("could not be delivered") && deepReply.value.includes("512 levels"),
      JSON.stringify(deepReply),
    );
    const tooDeep = await invokeInPage(driver, "app_setting_set", { key: "d", value: JSON.parse(nested(511)) });
    check("a value that would not fit the message is refused", !tooDeep.ok, JSON.stringify(tooDeep));
    const fits = await invokeInPage(driver, "app_setting_set", { key: "d", value: JSON.parse(nested(500)) });
    const back = await invokeInPage(driver, "app_setting_get", { key: "d" });
    check(
      "a value 500 deep is stored and read back whole",
      fits.ok && back.ok && JSON.stringify(back.value) === nested(500),
      JSON.stringify(fits).slice(0, 200),
    );

    // Raw messages settle whatever their id, or their lack of one.
    const raw = await invokeRewritten(driver, "app_mode", {}, "bad-id");
    check("a message with a malformed id settles", raw.ok && raw.value.version === "1.0.4", JSON.stringify(raw));
    const garbage = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      window.webkit.messageHandlers.qm.postMessage("{not json").then(
        (value) => done({ ok: true, value }), (error) => done({ ok: false, value: String(error && error.message || error) }));`);
    check(
      "a raw message that is not JSON is answered with an error",
      !garbage.ok && garbage.value.includes("invalid command message"),
      JSON.stringify(garbage),
    );

    // One 50 MB error report grows the session log by at most one line's cap.
    await invokeInPage(driver, "report_js_breadcrumb", { level: "error", message: "before the big report" });
    const waitForLog = (text) =>
      driver.wait(async () => sessionLog().includes(text), 10000, `the log line ${text}`);
    await waitForLog("before the big report");
    const before = logBytes(dataDir);
    await driver.manage().setTimeouts({ script: 90000 });
    const started = Date.now();
    const big = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      window.__QM__.invoke("report_js_error", { message: "E".repeat(50 * 1000 * 1000) }).then(
        () => done({ ok: true }), (error) => done({ ok: false, value: String(error) }));`);
    console.log(`the 50 MB report took ${Date.now() - started} ms`);
    await invokeInPage(driver, "report_js_breadcrumb", { level: "error", message: "after the big report" });
    await waitForLog("after the big report");
    const grown = logBytes(dataDir) - before;
    check("the 50 MB report is taken", big.ok === true, JSON.stringify(big));
    check(
      "the session log grew by at most the cap (and the lines around it)",
      grown > LINE_CAP - 1024 && grown <= LINE_CAP + 4096,
      `${grown} bytes`,
    );
    check("the cut is marked", /\[\.\.\. \d+ bytes cut\]/.test(sessionLog()));

    // 5,000,000 segments of a reel: 150 MB that would take seconds and
    // gigabytes to read are refused by their length alone.
    const reel = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const segments = new Array(5000000).fill({ start: 1, end: 2 });
      const started = Date.now();
      window.__QM__.invoke("clip_export", { spec: { clips: [{ filePath: "/a.mp4", segments }], filename: "reel" } }).then(
        () => done({ ok: true, ms: Date.now() - started }), (error) => done({ ok: false, value: String(error), ms: Date.now() - started }));`);
    console.log(`the 150 MB export request was answered in ${reel.ms} ms`);
    check("a 150 MB export request is refused by its length, with the reason",
      !reel.ok && /^invalid args `args` for command `clip_export`: the request is \d{9} bytes, more than the 8388608 bytes this command takes$/.test(reel.value),
      JSON.stringify(reel));
    const after = await invokeInPage(driver, "app_mode");
    check("the program answers the next call", after.ok, JSON.stringify(after));

    // 100 MB of a setting, a preference and the editor's project: refused by
    // their length at once, and the next preference change is as quick as ever.
    const documents = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const big = "x".repeat(100 * 1000 * 1000);
      const calls = [
        ["app_setting_set", { key: "note", value: big }],
        ["app_preferences_update", { changes: { general: { note: big } } }],
        ["editor_project_save", { project: { clips: [], name: big } }],
      ];
      const out = [];
      (async () => {
        for (const [cmd, args] of calls) {
          const started = Date.now();
          await window.__QM__.invoke(cmd, args).then(
            () => out.push({ cmd, ok: true, ms: Date.now() - started }),
            (error) => out.push({ cmd, ok: false, value: String(error), ms: Date.now() - started }));
        }
        const started = Date.now();
        await window.__QM__.invoke("app_preferences_update", { changes: { general: { note: "small" } } });
        out.push({ cmd: "a small change", ok: true, ms: Date.now() - started });
        done(out);
      })();`);
    console.log(`100 MB documents: ${documents.map((d) => `${d.cmd} ${d.ms} ms`).join(", ")}`);
    for (const answer of documents.slice(0, 3))
      check(`a 100 MB ${answer.cmd} is refused by its length, with the reason`,
        !answer.ok && new RegExp("^invalid args `args` for command `" + answer.cmd +
          "`: the request is \\d{9} bytes, more than the 1048576 bytes this command takes$").test(answer.value),
        JSON.stringify(answer).slice(0, 300));
    check("the next preference change is quick", documents[3].ms < 2000, `${documents[3].ms} ms`);

    // The build lab's catalogue is the one setting of megabytes.
    const catalog = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const items = Array.from({ length: 4000 }, (_, id) => ({ id, name: "item " + id, pad: "p".repeat(1000) }));
      window.__QM__.invoke("app_setting_set", { key: "catalog", value: { items, heroes: [] } }).then(
        () => done({ ok: true }), (error) => done({ ok: false, value: String(error) }));`);
    check("a catalogue of 4 MB is stored", catalog.ok, JSON.stringify(catalog));

    // A preference named like an object's machinery never reaches the page's
    // document, nor the stored one.
    const machinery = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      window.__QM__.invoke("app_preferences_update", { changes: { general: JSON.parse('{"__proto__":{"x":1}}') } }).then(
        () => done({ ok: true }), (error) => done({ ok: false, value: String(error) }));`);
    check("a preference named __proto__ is refused",
      !machinery.ok && machinery.value ===
        "invalid args `changes` for command `app_preferences_update`: a preference may not be named `__proto__`",
      JSON.stringify(machinery));
  },
  { dataDir: seedDeepSetting },
);
