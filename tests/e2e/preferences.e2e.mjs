// e2e-timeout: 240
// The preferences document in the real program, written by three hands: a
// hotkey rebound on the Hotkeys tab (stored by the program), the close
// prompt's remembered choice (stored by the program), and then the page's
// own writes (an immediate preference, the gallery's layout, a Save). None
// undoes another, in app.db and after a restart, when the window's close
// goes to the tray without asking. Last, preferences the database cannot
// read: the settings page says so and reads them again on Retry.
//   node preferences.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import path from "node:path";

import { invokeInPage, runSession, settle, waitFor, windowShown } from "./harness.mjs";
import { storedPreferences } from "./home_seed.mjs";

const ACCEL = "Ctrl+Alt+K";

await runSession(
  async ({ driver: first, check, dataDir, restart, shot: take, jsProblems }) => {
    let driver = first;
    const shot = async (name) => (await settle(driver), take(name));
    const { Key } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const click = (selector) =>
      script(`const e = document.querySelector(arguments[0]); if (!e) throw new Error("no " + arguments[0]); e.click();`, selector);
    const present = (selector) => script(`return !!document.querySelector(arguments[0])`, selector);
    const stored = async () => {
      const read = await invokeInPage(driver, "app_setting_get", { key: "preferences" });
      return read.ok ? (read.value ?? {}) : { unreadable: read.value };
    };
    const sqlite = (sql) =>
      execFileSync("sqlite3", ["-cmd", ".timeout 5000", path.join(dataDir, "quillmarsh-companion", "app.db"), sql]);
    const frame = () => waitFor("the companion frame", () => present(".companion-frame"), 30000);
    const openSettings = async () => {
      const gear = '.account-section button[aria-label="Settings"]';
      await waitFor("the header's gear", () => present(gear), 20000);
      await click(gear);
      await waitFor("the settings page", () => present(".settings-page"), 15000);
    };
    const settingsTab = async (id) => {
      await click(`.settings-nav__tab[data-tab="${id}"]`);
      await waitFor(`the ${id} tab`, () => present(`.settings-tab--${id}`), 10000).catch(() => {});
    };
    const binding = () =>
      script(`return document.querySelector('.hotkeys__row[data-action="manual_record_toggle"] .hotkeys__binding')?.textContent ?? ""`);
    // Everything the three writers stored, as one line for a failure.
    const kept = (prefs) => ({
      hotkey: prefs.hotkeys?.manual_record_toggle,
      exitOnClose: prefs.general?.exitOnClose,
      remembered: prefs.general?.closeBehaviorRemembered,
      rankDisplay: prefs.general?.rankDisplay,
      hardwareAcceleration: prefs.general?.hardwareAcceleration,
      galleryLayout: prefs.highlights?.galleryLayout,
    });
    const EXPECTED = {
      hotkey: ACCEL, exitOnClose: false, remembered: true, rankDisplay: "pp", hardwareAcceleration: false, galleryLayout: "flat",
    };
    const allKept = (prefs) => JSON.stringify(kept(prefs)) === JSON.stringify(EXPECTED);

    await frame();
    await openSettings();

    // 1. The program stores a rebound hotkey.
    await settingsTab("hotkeys");
    await waitFor("the bindings", async () => (await binding()) !== "", 10000);
    await click('.hotkeys__row[data-action="manual_record_toggle"] .hotkeys__binding');
    await waitFor("Press keys...", () => present(".hotkeys__listening"), 5000);
    await driver.actions().keyDown(Key.CONTROL).keyDown(Key.ALT).sendKeys("k").keyUp(Key.ALT).keyUp(Key.CONTROL).perform();
    await waitFor("the new binding", async () => (await binding()) === ACCEL, 10000).catch(() => {});
    check("the Hotkeys tab shows the rebound key", (await binding()) === ACCEL, await binding());
    check("the program stored it", (await stored()).hotkeys?.manual_record_toggle === ACCEL, JSON.stringify((await stored()).hotkeys));

    // 2. The page's immediate preference, after it.
    await settingsTab("general");
    await click('[role=radio][data-value="pp"]');
    await waitFor("the rank display stored", async () => (await stored()).general?.rankDisplay === "pp", 10000).catch(() => {});
    let prefs = await stored();
    check("an immediate preference keeps the rebound hotkey", prefs.hotkeys?.manual_record_toggle === ACCEL && prefs.general?.rankDisplay === "pp",
      JSON.stringify(kept(prefs)));

    // 3. An unsaved edit; then the close prompt's remembered choice, which
    // the program stores while the page still holds the draft it read
    // before. The unsaved edit holds the close: "Save changes" writes the
    // draft, and the window goes to the tray.
    await click('[role=switch][aria-label="Hardware Acceleration"]');
    await waitFor("the unsaved edit", () => present(".settings-footer__unsaved"), 5000).catch(() => {});
    await invokeInPage(driver, "shell:event|emit", { event: "close_prompt", payload: null });
    await waitFor("the close prompt", () => present(".close-prompt"), 10000);
    await click(".close-prompt__remember input");
    await click(".close-prompt__actions .variant-primary");
    const asked = await waitFor("the unsaved-changes question", () => script(
      `return document.querySelector("[role=alertdialog] h2")?.textContent === "Unsaved Changes"`), 10000).catch(() => false);
    check("the close waits on the unsaved-changes question", asked);
    await shot("e2e-preferences-unsaved-question");
    // The window goes to the tray while the script's answer is on its way.
    await script(`[...document.querySelectorAll("[role=alertdialog] button")].find((b) => b.textContent === "Save changes").click()`)
      .catch(() => {});
    check("Save changes closes the window to the tray", await waitFor("the tray", () => !windowShown(), 10000).catch(() => false));
    const onDisk = await waitFor("the saved draft in app.db", () => storedPreferences(dataDir)?.general?.hardwareAcceleration === false, 10000)
      .then(() => storedPreferences(dataDir)).catch(() => storedPreferences(dataDir) ?? {});
    const FIRST = { hotkey: ACCEL, exitOnClose: false, remembered: true, rankDisplay: "pp", hardwareAcceleration: false };
    const firstKept = (doc) => JSON.stringify(kept(doc)) === JSON.stringify({ ...FIRST, galleryLayout: doc.highlights?.galleryLayout });
    check("the saved draft keeps the hotkey and the remembered close choice", firstKept(onDisk), JSON.stringify(kept(onDisk)));

    // 4. After a restart: the same document, and the rebound key on the
    // tab; the gallery's layout, stored over it, keeps it all.
    driver = await restart();
    await frame();
    prefs = await stored();
    check("after a restart app.db holds them all", firstKept(prefs), JSON.stringify(kept(prefs)));
    await openSettings();
    await settingsTab("hotkeys");
    await waitFor("the bindings", async () => (await binding()) !== "", 10000).catch(() => {});
    check("after a restart the Hotkeys tab shows the rebound key", (await binding()) === ACCEL, await binding());
    await click('[data-track-id="desktop.nav.tab.highlights"]');
    await waitFor("the highlights page", () => present('[data-route="/highlights"]'), 15000);
    await click('button[aria-label="Filter, sort & view options"]');
    const groupBy = `[...document.querySelectorAll("[role=checkbox]")].find((e) => e.textContent === "Group by match")`;
    await waitFor("the filter panel", () => script(`return !!${groupBy}`), 10000);
    await script(`${groupBy}.click()`);
    await waitFor("the flat layout stored", async () => (await stored()).highlights?.galleryLayout === "flat", 10000).catch(() => {});
    prefs = await stored();
    check("all three writers' values are in app.db", allKept(prefs), JSON.stringify(kept(prefs)));
    await driver.actions().sendKeys(Key.ESCAPE).perform();

    // 5. Preferences the database cannot read: said, nothing written, and
    // read again on Retry.
    sqlite("ALTER TABLE settings RENAME TO settings_aside");
    try {
      await openSettings();
      const said = await waitFor("the read failure", () => present(".settings-page .state--error"), 10000).catch(() => false);
      const text = await script(`return document.querySelector(".settings-page .state--error")?.textContent ?? ""`);
      check("the settings page says the preferences could not be read, with Retry",
        said && text.startsWith("Your preferences could not be read:") && text.endsWith("Retry"), text);
      check("no tab is shown over preferences it could not read", !(await present(".settings-tab")));
      await shot("e2e-settings-unreadable");
    } finally {
      sqlite("ALTER TABLE settings_aside RENAME TO settings");
    }
    await script(`[...document.querySelectorAll(".settings-page .state--error button")].find((b) => b.textContent === "Retry").click()`);
    const back = await waitFor("the tabs", () => present(".settings-tab"), 10000).catch(() => false);
    check("Retry reads them again", back);
    prefs = await stored();
    check("nothing was written over them", allKept(prefs), JSON.stringify(kept(prefs)));

    const problems = jsProblems().filter((line) => !/could not be read|Error loading preferences|no such table/.test(line));
    check("no other js problems", problems.length === 0, problems.join("\n"));

    // Last, the remembered choice: the window's close goes to the tray
    // without asking.
    await click('.title-bar__controls button[aria-label="Close"]').catch(() => {});
    const toTray = await waitFor("the window in the tray", () => !windowShown(), 10000).catch(() => false);
    check("the remembered choice closes to the tray without the prompt", toTray);
  },
  { backend: { "/info/items-full": [], "/info/heroes-full": [] } },
);
