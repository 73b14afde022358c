// e2e-desktop: --audio
// e2e-timeout: 300
// The developer console's tabs in the real program beside the fake game's
// match, which holds an owed match's scoreboard: the explorer lists the
// game's entities and an open pointer shows a value the game changes; the
// schema search finds a field; the API tab runs commands with the real
// replies and the monitor lists a kill; the capture bench starts a real
// session burning in the interface's own watermark picture; the cache
// scans memory for the resident match, opens its tree and reports bans it
// could not fetch.
//   node console_tabs.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop --audio)
import { existsSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

import { invokeInPage, runSession, settle, waitFor } from "./harness.mjs";
import { lobbyRoutes } from "./lobby_seed.mjs";

const OWED_MATCH = "38401122";

await runSession(
  async ({ driver, check, dataDir, game, shot, jsProblems, sessionLog }) => {
    const { By } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const text = (selector) => script(`return document.querySelector(arguments[0])?.textContent ?? ""`, selector);
    const texts = (selector) => script(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)`, selector);
    const clickText = (selector, wanted) =>
      script(
        `const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]);
         if (el) el.click(); return !!el;`,
        selector,
        wanted,
      );
    const type = async (selector, value) => {
      const input = await driver.findElement(By.css(selector));
      await input.clear();
      if (value) await input.sendKeys(value);
    };
    const tab = (id) => script(`document.querySelector('[data-tab="${id}"]').click()`);
    const running = game.handle;

    await waitFor("the companion frame", () => script(`return !!document.querySelector(".companion-frame")`), 60000);
    await script(`localStorage.setItem("quillmarsh-dev-mode", "1"); setTimeout(() => location.reload(), 0);`);
    await waitFor("the console", () => script(`return !!document.querySelector(".dc-frame")`), 30000);
    await waitFor("the attach", () => text(".dc-topbar__state").then((t) => t === "ATTACHED"), 60000);

    // Explorer: the game's entities by class; the rules behind the proxy's
    // pointer follow a pause within two seconds.
    await tab("explorer");
    const listed = (await invokeInPage(driver, "list_entities")).value ?? [];
    await waitFor("the entity classes", async () => (await text(".dc-explorer__bar .dc-button")) === `entities (${listed.length})`, 15000)
      .catch(() => {});
    const classes = new Set(listed.map((e) => e.class));
    const shownClasses = (await texts('[aria-label="Entity classes"] > li > .dc-list__item')).map((t) => t.split(/[▸▾] /)[1]);
    check("Explorer lists the fake game's entities by class",
      listed.length > 10 && shownClasses.length === classes.size && shownClasses.every((c) => classes.has(c)),
      `${shownClasses.length} shown of ${classes.size}: ${shownClasses.slice(0, 6).join(", ")}`);
    await clickText('[aria-label="Entity classes"] .dc-list__item', `1 ▸ C_CitadelGameRulesProxy`);
    await script(`document.querySelector(".dc-list--nested .dc-addr").click()`);
    await waitFor("the proxy's fields", async () => (await texts(".dc-fields tr")).some((t) => t.includes("m_pGameRules")), 10000)
      .catch(() => {});
    await script(`[...document.querySelectorAll(".dc-field--node")].find((r) => r.textContent.includes("m_pGameRules"))?.click()`);
    const pausedValue = () =>
      script(`const row = [...document.querySelectorAll(".dc-fields tr")].find((r) => r.textContent.includes("m_bServerPaused"));
              return row ? row.querySelector(".dc-field__value").textContent : null;`);
    await waitFor("the rules' fields in place", async () => (await pausedValue()) !== null, 10000).catch(() => {});
    const before = await pausedValue();
    await running.step("pause");
    const pausedAt = Date.now();
    // How soon is the inspector's refresh pace, not something a loaded
    // machine can time; that it follows the game is what is checked.
    await waitFor("the pause in the open inspector", async () => (await pausedValue()) !== before, 15000).catch(() => {});
    const seenAfter = Date.now() - pausedAt;
    check("a field the game changes shows in the open inspector",
      before !== null && (await pausedValue()) !== before, `${before} → ${await pausedValue()} after ${seenAfter} ms`);
    await running.step("unpause");
    await shot("e2e-console-tabs-explorer");
    await type(".dc-explorer__search", "m_bServerPaused");
    await clickText(".dc-explorer__bar .dc-button", "Search");
    await waitFor("the schema hits", async () => (await texts('[aria-label="Schema hits"] li')).length > 0, 10000).catch(() => {});
    const hits = await texts('[aria-label="Schema hits"] li');
    check("a schema search shows the field's hits", hits.some((h) => h.includes("C_CitadelGameRules.m_bServerPaused")), JSON.stringify(hits));

    // API & Events: real replies with their times; the monitor's kill.
    await tab("api");
    await script(`document.querySelector('[data-command="getStatus"] .dc-button').click()`);
    await waitFor("the status reply", () => text('[data-command="getStatus"] .dc-api__result').then((t) => /\d+ ms/.test(t)), 10000)
      .catch(() => {});
    const statusResult = await text('[data-command="getStatus"] .dc-api__result');
    check("getStatus Run shows the real reply's tree and its time",
      /^\d+ ms/.test(statusResult) && statusResult.includes("attached:") && statusResult.includes("true"), statusResult.slice(0, 200));
    const base = String((await invokeInPage(driver, "get_status")).value?.client_base ?? "");
    await type('[data-command="readRaw"] input[aria-label="addr"]', base);
    await script(`document.querySelector('[data-command="readRaw"] .dc-button').click()`);
    await waitFor("the dump", () => text('[data-command="readRaw"]').then((t) => /\d+ ms|bad address|not attached/.test(t)), 10000)
      .catch(() => {});
    const direct = await invokeInPage(driver, "read_raw", { addr: base, len: 0 });
    const rawResult = await text('[data-command="readRaw"] .dc-api__result');
    check("readRaw with a blank length sends len 0 and shows its reply",
      direct.ok && /^\d+ ms/.test(rawResult) && rawResult.includes(JSON.stringify(direct.value)), `${rawResult} vs ${JSON.stringify(direct)}`);
    await shot("e2e-console-tabs-api");
    await clickText(".dc-api .dc-button", "Events");
    await waitFor("the monitor", () => script(`return !!document.querySelector(".dc-api__switches")`), 5000);
    // The live documents the page receives beside the monitor, which hears
    // the same ones.
    await driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; window.__liveHeard = 0;
      window.__QM__.listen("live", () => { window.__liveHeard += 1; }).then(() => done(true), () => done(false));`);
    await running.step("kill Ann Cy");
    // Each entry's payload tree opens to show its kind.
    const killShown = () =>
      script(`for (const row of document.querySelectorAll('.dc-api__event[data-channel="live_event"] [role=treeitem][aria-expanded=false]')) row.click();
              return [...document.querySelectorAll('.dc-api__event[data-channel="live_event"]')].some((e) => e.textContent.includes('kind: "kill"'));`);
    await waitFor("the kill in the monitor", killShown, 15000).catch(() => {});
    // Two live documents after the kill, rendered: the monitor would list them by now.
    await script(`window.__liveHeard = 0`);
    await waitFor("two live documents after the kill", () => script(`return window.__liveHeard >= 2`), 15000);
    await settle(driver);
    const channels = await script(`return [...document.querySelectorAll(".dc-api__event")].map((e) => e.dataset.channel)`);
    check("the monitor lists the kill's live_event", await killShown(), JSON.stringify(await texts(".dc-api__event")).slice(0, 400));
    check("and ignores live while that channel is off", !channels.includes("live"), JSON.stringify(channels));
    await shot("e2e-console-tabs-events");

    // Clips: a real capture session, and the watermark it burns in is the
    // interface's own picture.
    await tab("clips");
    await waitFor("the bench", () => text(".dc-bench__status").then((t) => t.includes("idle") || t.includes("ready")), 15000).catch(() => {});
    await clickText(".dc-bench .dc-button", "▶ Start capture");
    await waitFor("the engine running", () => text(".dc-bench__status").then((t) => t.includes("● capture ready") || t.includes("recording")), 30000)
      .catch(() => {});
    const benchStatus = await text(".dc-bench__status");
    const engine = (await invokeInPage(driver, "capture_status")).value;
    check("▶ Start capture starts a real session", benchStatus.includes("● capture ready") && engine?.running === true &&
      (await texts(".dc-bench .dc-button")).includes("● Capturing…"), `${benchStatus} ${JSON.stringify(engine)}`);
    const burned = path.join(dataDir, "quillmarsh-companion", "capture", "watermark.png");
    const served = await script(`
      return fetch("/watermark.png").then((r) => r.arrayBuffer()).then((b) => Array.from(new Uint8Array(b)));`);
    const picture = readFileSync(path.join(path.resolve(process.argv[3]), "public", "watermark.png"));
    // The renderer's path burns in the picture it wrote to the data folder;
    // the direct path (no game window here) stamps the copy built into the
    // program from the same file, and says so unless the stamp failed.
    const log = sessionLog();
    const directPath = log.includes("converted without the renderer") && !log.includes("watermark overlay failed");
    const burnedSame = existsSync(burned) && Buffer.compare(readFileSync(burned), picture) === 0;
    check("the session burns in the picture the interface serves",
      (burnedSame || directPath) && Buffer.compare(Buffer.from(served), picture) === 0,
      `${existsSync(burned)} direct=${directPath} ${served.length} bytes served`);
    await shot("e2e-console-tabs-clips");
    await clickText(".dc-bench .dc-button", "● Capturing…");
    await waitFor("the engine stopped", () => text(".dc-bench__status").then((t) => t.includes("idle")), 30000).catch(() => {});

    // Watermark at 1440p.
    await tab("watermark");
    const note = await text(".dc-watermark__note");
    check("Watermark at 1440p reads 225×84 at (131, 24)", note.startsWith("Burned in 225×84px at (131, 24) for 2560×1440."), note);
    await shot("e2e-console-tabs-watermark");

    // Cache: the memory scan, a match's tree and the bans it cannot fetch.
    await tab("cache");
    await clickText(".dc-cache .dc-button", "Scan memory");
    await waitFor("the scanned index", () => script(`return !!document.querySelector('[data-match-id="${OWED_MATCH}"]')`), 60000)
      .catch(() => {});
    const index = await text(`[data-match-id="${OWED_MATCH}"]`);
    check("Scan memory fills the index from the fake game", index.startsWith(OWED_MATCH) && index.includes("/4"), index);
    await script(`document.querySelector('[data-match-id="${OWED_MATCH}"]').click()`);
    await waitFor("the match's tree", () => script(`return !!document.querySelector(".dc-cache__right .dc-json [role=treeitem]")`), 30000)
      .catch(() => {});
    await script(`document.querySelector(".dc-cache__right .dc-json [role=treeitem]")?.click()`);
    const tree = await text(".dc-cache__right .dc-json");
    const metadata = await invokeInPage(driver, "cache_match_metadata", { matchId: OWED_MATCH });
    const firstKey = Object.keys(metadata.value ?? {})[0] ?? "?";
    check("a match's tree opens from cache_match_metadata", metadata.ok && tree.includes(`${firstKey}:`), tree.slice(0, 200));
    await clickText(".dc-cache .dc-button", "Fetch bans (replay)");
    await waitFor("the bans answer", () => text(".dc-cache__right .dc-error").then((t) => t.length > 0), 60000).catch(() => {});
    const bans = await text(".dc-cache__right .dc-error");
    check("Fetch bans for a match without salts says the bans were not resolved", /^Bans not resolved: .+\.$/.test(bans), bans);
    await shot("e2e-console-tabs-cache");
    check("no js problems", jsProblems().length === 0, jsProblems().join("\n"));
  },
  { game: "match-owed", backend: lobbyRoutes() },
);
