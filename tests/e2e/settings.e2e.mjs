// e2e-timeout: 240
// The settings page in the real program, opened by the header's gear: a
// saved close choice lands in app.db, launch at login writes and removes
// its autostart entry, a new release channel sends one feed request to the
// update host (the fake backend), Discord presence reaches the fake
// Discord client, the unsaved-changes question guards the tabs and the
// window's close, a hotkey captured on the page is registered with the X
// server, and Save Diagnostics hands its folder to the opener.
//   node settings.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

import { runSession, settle, waitFor, windowShown } from "./harness.mjs";
import { storedPreferences } from "./home_seed.mjs";

const FEED = "/rarivuzaz/latest.json";
const AUTOSTART = path.join(process.env.XDG_CONFIG_HOME ?? path.join(process.env.HOME ?? "", ".config"), "autostart",
  "com.quillmarsh.rarivuzaz.desktop");

const xdotool = (...args) => execFileSync("xdotool", args.map(String), { encoding: "utf8" }).trim();

await runSession(
  async ({ driver, check, dataDir, backend, discord, shot: take, jsProblems, opened }) => {
    // A loaded machine paints late: one more settled frame before each picture.
    const shot = async (name) => (await settle(driver), take(name));
    const { By, Key } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const click = async (selector) => (await driver.findElement(By.css(selector))).click();
    const clickText = async (selector, text) => {
      for (const element of await driver.findElements(By.css(selector)))
        if ((await element.getAttribute("textContent")).trim() === text) return element.click();
      throw new Error(`no ${selector} reads ${text}`);
    };
    const route = () => script(`return document.querySelector(".frame-main [data-route]")?.dataset.route ?? ""`);
    const switchOn = (label) => script(`return document.querySelector('[role=switch][aria-label="${label}"]')?.getAttribute("aria-checked") === "true"`);
    const dialogTitle = () => script(`return document.querySelector("[role=alertdialog] h2")?.textContent ?? ""`);
    const unsaved = () => script(`return !!document.querySelector(".settings-footer__unsaved")`);
    const saveNow = async () => {
      await click(".settings-footer__save");
      await waitFor("the save to finish", async () => !(await unsaved()), 10000).catch(() => {});
    };
    const openSettings = async () => {
      const gear = '.account-section button[aria-label="Settings"]';
      await waitFor("the header's gear", () => script(`return !!document.querySelector(arguments[0])`, gear), 20000);
      await click(gear);
      await waitFor("the settings page", () => script(`return !!document.querySelector(".settings-tab")`), 15000);
    };
    const tab = (id) => click(`.settings-nav__tab[data-tab="${id}"]`);

    await waitFor("the companion frame", () => script(`return !!document.querySelector(".companion-frame")`), 30000);
    await openSettings();
    check("the gear opens the settings page", (await route()) === "/settings", await route());
    const version = await script(`return document.querySelector(".settings-footer__version")?.textContent ?? ""`);
    check("the footer shows the program's version", /^v\d+\.\d+\.\d+/.test(version), version);

    // The close choice is stored by Save.
    await click('[role=switch][aria-label="Exit App on Close"]');
    check("an edit marks the page unsaved", await unsaved());
    await saveNow();
    await waitFor("the close choice in app.db", () => storedPreferences(dataDir)?.general?.exitOnClose === true, 10000)
      .catch(() => {});
    const general = storedPreferences(dataDir)?.general ?? {};
    check("Exit App on Close + Save writes exitOnClose and closeBehaviorRemembered",
      general.exitOnClose === true && general.closeBehaviorRemembered === true, JSON.stringify(general));

    // Launch at login takes effect at once, without Save.
    await waitFor("the autostart switch", () => script(`return !document.querySelector('[role=switch][aria-label="Launch on System Startup"]').disabled`), 10000);
    check("Show on Game Launch is greyed while launch at login is off",
      await script(`return document.querySelector('[role=group][aria-disabled=true] [aria-label="Show on Game Launch"]') !== null`));
    await click('[role=switch][aria-label="Launch on System Startup"]');
    await waitFor("the autostart entry", () => existsSync(AUTOSTART), 10000).catch(() => {});
    const entry = existsSync(AUTOSTART) ? readFileSync(AUTOSTART, "utf8") : "";
    check("Launch on System Startup on writes the autostart entry with --hidden", /^Exec=.*--hidden$/m.test(entry), entry);
    check("launch at login needs no Save", !(await unsaved()));
    await click('[role=switch][aria-label="Launch on System Startup"]');
    await waitFor("the entry removed", () => !existsSync(AUTOSTART), 10000).catch(() => {});
    check("off removes it", !existsSync(AUTOSTART));
    await shot("e2e-settings-general");

    // Discord presence, saved, reaches the fake client; the tab says so.
    await tab("social");
    await click('[role=switch][aria-label="Enable Discord Rich Presence"]');
    await saveNow();
    await waitFor("Connected to Discord", () => script(`return document.querySelector(".discord-status")?.textContent === "Connected to Discord"`), 20000)
      .catch(() => {});
    check("with presence on, the Social tab shows the fake Discord as connected",
      (await script(`return document.querySelector(".discord-status")?.textContent`)) === "Connected to Discord");
    check("the fake Discord got the handshake", discord.frames().some((f) => f.opcode === 0), JSON.stringify(discord.frames()));
    await shot("e2e-settings-social");

    // A hotkey captured on the page, then pressed on the X server.
    await tab("hotkeys");
    await waitFor("the bindings", () => script(`return !!document.querySelector('.hotkeys__row[data-action="toggle_overlay"] .hotkeys__binding')`), 10000);
    await click('.hotkeys__row[data-action="toggle_overlay"] .hotkeys__binding');
    await waitFor("Press keys...", () => script(`return !!document.querySelector(".hotkeys__listening")`), 5000);
    await driver.actions().keyDown(Key.CONTROL).keyDown(Key.ALT).sendKeys("k").keyUp(Key.ALT).keyUp(Key.CONTROL).perform();
    const shown = () => script(`return document.querySelector('.hotkeys__row[data-action="toggle_overlay"] .hotkeys__binding')?.textContent ?? ""`);
    await waitFor("the new binding", async () => (await shown()) === "Ctrl+Alt+K", 10000).catch(() => {});
    check("the captured combination reads Ctrl+Alt+K", (await shown()) === "Ctrl+Alt+K", await shown());
    await waitFor("the binding in app.db", () => storedPreferences(dataDir)?.hotkeys?.toggle_overlay === "Ctrl+Alt+K", 10000)
      .catch(() => {});
    check("app.db holds it in the hotkeys section", storedPreferences(dataDir)?.hotkeys?.toggle_overlay === "Ctrl+Alt+K",
      JSON.stringify(storedPreferences(dataDir)?.hotkeys));
    await shot("e2e-settings-hotkeys");
    check("the window shows before the press", windowShown());
    xdotool("key", "ctrl+alt+k");
    const hid = await waitFor("the window to hide", () => !windowShown(), 10000).catch(() => false);
    check("ctrl+alt+k hides the window", hid);
    xdotool("key", "ctrl+alt+k");
    const back = await waitFor("the window to show", windowShown, 10000).catch(() => false);
    check("a second ctrl+alt+k shows it again", back);

    // The channel: the updater's own first check comes 30 s after the
    // start; after it, Save with a new channel sends exactly one more.
    await waitFor("the updater's own check", () => backend.count(FEED) >= 1, 60000).catch(() => {});
    const before = backend.count(FEED);
    check("the updater's own check reached the fake update host", before === 1, String(before));
    await tab("general");
    await click('[role=radio][data-value="experimental"]');
    await saveNow();
    await waitFor("the feed request", () => backend.count(FEED) > before, 15000).catch(() => {});
    await new Promise((resolve) => setTimeout(resolve, 3000));
    check("channel Experimental + Save sends one feed request", backend.count(FEED) === before + 1,
      `${before} → ${backend.count(FEED)}`);
    check("app.db holds the channel", storedPreferences(dataDir)?.general?.releaseChannel === "experimental");
    const label = () => script(`return document.querySelector(".update-button")?.textContent ?? ""`);
    await waitFor("the failed check on the button", async () => (await label()) === "Update check failed (retry)", 10000)
      .catch(() => {});
    check("the update control follows the failed check", (await label()) === "Update check failed (retry)", await label());

    // An unsaved edit: the Home tab asks, Discard goes.
    await click('[role=switch][aria-label="Hardware Acceleration"]');
    await click('[data-track-id="desktop.nav.tab.home"]');
    await waitFor("the question", async () => (await dialogTitle()) === "Unsaved Changes", 10000).catch(() => {});
    check("the Home tab opens Unsaved Changes", (await dialogTitle()) === "Unsaved Changes", await dialogTitle());
    const focused = await script(`return document.activeElement?.textContent ?? ""`);
    check("Save changes has the focus", focused === "Save changes", focused);
    await shot("e2e-settings-unsaved");
    await clickText("[role=alertdialog] button", "Discard changes");
    await waitFor("home", async () => (await route()) === "/", 10000).catch(() => {});
    check("Discard changes navigates", (await route()) === "/", await route());
    check("nothing was stored", storedPreferences(dataDir)?.general?.hardwareAcceleration !== false);

    // Another: the title bar's Close is held by the close guard.
    await openSettings();
    await click('[role=switch][aria-label="Hardware Acceleration"]');
    await new Promise((resolve) => setTimeout(resolve, 500));
    await click('.title-bar__controls button[aria-label="Close"]');
    await waitFor("the question", async () => (await dialogTitle()) === "Unsaved Changes", 10000).catch(() => {});
    check("the title bar's Close reaches the close guard and opens the question", (await dialogTitle()) === "Unsaved Changes",
      await dialogTitle());
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor("the question to close", async () => (await dialogTitle()) === "", 5000).catch(() => {});
    await new Promise((resolve) => setTimeout(resolve, 1000));
    check("Escape keeps the window", windowShown() && (await route()) === "/settings" && (await unsaved()));

    // Save Diagnostics writes a bundle and opens its folder.
    const openedBefore = opened().length;
    await click(".support-settings__diagnostics");
    await waitFor("the opener", () => opened().length > openedBefore, 30000).catch(() => {});
    const folder = opened().at(-1)?.[0] ?? "";
    const bundles = folder && existsSync(folder) ? readdirSync(folder).filter((name) => name.endsWith(".zip")) : [];
    check("Save Diagnostics writes a bundle and the opener receives its folder",
      folder.startsWith(path.join(dataDir, "quillmarsh-companion")) && bundles.length === 1, `${folder} ${JSON.stringify(bundles)}`);
    await shot("e2e-settings-support");

    await saveNow();
    check("no js problems", jsProblems().length === 0, jsProblems().join("\n"));
  },
  {
    backend: { "/info/items-full": [], "/info/heroes-full": [] },
    dataDir: { settings: { preferences: { general: { ftueCompleted: true } } } },
    env: ({ backend }) => ({ QUILLMARSH_UPDATE_URL: `${backend.origin}${FEED}` }),
  },
);
