// e2e-desktop: --audio
// e2e-timeout: 240
// The Highlights tab of the settings page in the real program, over the
// desktop's sound server (whose default microphone "testmic" plays a 660 Hz
// sine): recording switched on and the quality slider moved reach app.db
// and clips.db on Save; the microphone list is the server's; an audio
// change that clips.db refuses (a trigger seeded there) keeps the page
// unsaved with the refusal's text; "Test mic" runs the real test, whose
// levels move the meter, and leaving the tab ends it; "Change…" opens the
// real folder dialog, and a folder typed there becomes the capture folder.
//   node capture_settings.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop --audio)
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { createRequire } from "node:module";
import path from "node:path";

import { invokeInPage, runSession, settle, waitFor } from "./harness.mjs";
import { storedPreferences } from "./home_seed.mjs";

const PICKER_TITLE = "Choose where to save clips and full matches";
const REFUSAL = "audio settings are held read-only by this test";

const xdotool = (...args) => execFileSync("xdotool", args.map(String), { encoding: "utf8" }).trim();
const pickerWindow = () => {
  try {
    return xdotool("search", "--onlyvisible", "--name", `^${PICKER_TITLE}$`).split("\n")[0];
  } catch {
    return "";
  }
};

const clipSetting = (dataDir, key) => {
  const db = path.join(dataDir, "quillmarsh-companion", "clips", "clips.db");
  const out = execFileSync("sqlite3", ["-cmd", ".timeout 5000", db, `SELECT value FROM capture_settings WHERE key = '${key}'`],
    { encoding: "utf8" }).trim();
  return out ? JSON.parse(out) : null;
};

// Folders the test makes outside the data folder, removed when it ends.
const cleanup = [];
process.on("exit", () => cleanup.forEach((folder) => rmSync(folder, { recursive: true, force: true })));

await runSession(
  async ({ driver, check, dataDir, artifacts, shot: take, jsProblems }) => {
    // A loaded machine paints late: one more settled frame before each picture.
    const shot = async (name) => (await settle(driver), take(name));
    const { By, Key } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    const script = (body, ...args) => driver.executeScript(body, ...args);
    // The tab scrolls inside its panel: what is pressed is brought to the
    // middle first, clear of the footer and the error line under it.
    const click = async (selector) => {
      const element = await driver.findElement(By.css(selector));
      await script(`arguments[0].scrollIntoView({ block: "center" })`, element);
      await element.click();
    };
    const has = (selector) => script(`return !!document.querySelector(arguments[0])`, selector);
    const text = (selector) => script(`return document.querySelector(arguments[0])?.textContent ?? ""`, selector);
    const toggle = (label) => click(`[role=switch][aria-label="${label}"]`);
    const unsaved = () => has(".settings-footer__unsaved");
    const save = async () => {
      await click(".settings-footer__save");
      await waitFor("the save to end", async () => !(await has(".settings-footer__save:disabled")) || !(await unsaved()), 10000)
        .catch(() => {});
    };
    const tab = (id) => click(`.settings-nav__tab[data-tab="${id}"]`);

    const gear = '.account-section button[aria-label="Settings"]';
    await waitFor("the header's gear", () => has(gear), 30000);
    await click(gear);
    await waitFor("the settings page", () => has(".settings-nav__tab"), 15000);
    await tab("highlights");
    await waitFor("the Highlights tab", () => has(".highlight-settings .video-settings"), 10000);
    check("with recording off the capture sections are greyed and inert",
      await script(`return [...document.querySelectorAll(".highlight-settings__section")].every((s) => s.inert && s.classList.contains("is-greyed"))`));
    await shot("e2e-capture-settings-off");

    // Recording on and one step toward better quality, then Save.
    await toggle("Enable Game Recording");
    const slider = await driver.findElement(By.css('input[type=range][aria-label^="Quality Level"]'));
    await waitFor("the stored video configuration", async () => (await slider.isEnabled()), 10000);
    const before = await text(".capture-quality__value");
    await slider.sendKeys(Key.ARROW_RIGHT);
    const after = await text(".capture-quality__value");
    check("one step right on the quality slider is one better quality", before === "21 · Balanced" && after === "20 · High",
      `${before} → ${after}`);
    await save();
    await waitFor("app.db and clips.db", () =>
      storedPreferences(dataDir)?.highlights?.enabled === true && clipSetting(dataDir, "video_config")?.quality === 20, 10000)
      .catch(() => {});
    check("Save writes highlights.enabled to app.db", storedPreferences(dataDir)?.highlights?.enabled === true,
      JSON.stringify(storedPreferences(dataDir)?.highlights));
    const video = clipSetting(dataDir, "video_config");
    check("and the new quality into clips.db's video settings", video?.quality === 20 && video?.quota_gb === 20, JSON.stringify(video));
    check("the page is saved", !(await unsaved()));

    // The microphone list is the sound server's.
    const inputs = (await invokeInPage(driver, "capture_audio_inputs")).value ?? [];
    const testmic = inputs.find((device) => device.id === "testmic");
    check("capture_audio_inputs lists testmic", testmic !== undefined, JSON.stringify(inputs));
    await toggle("Microphone");
    await waitFor("the device choice", () => has('.setting-select[aria-label="Microphone Device"]'), 10000);
    await click('.setting-select[aria-label="Microphone Device"]');
    const options = await script(`return [...document.querySelectorAll(".lfg-dropdown__option")].map((o) => o.textContent)`);
    check("the microphone choice offers testmic", options[0] === "Default (system)" && options.includes(testmic?.name),
      JSON.stringify(options));
    await click('.setting-select[aria-label="Microphone Device"]');
    await script(`document.querySelector(".audio-sources").scrollIntoView({ block: "start" })`);
    await shot("e2e-capture-settings-audio");

    // clips.db refuses the audio row: the page stays unsaved and says why.
    await save();
    await waitFor("the refusal", async () => (await text(".settings-page__errors")).includes(REFUSAL), 10000).catch(() => {});
    const errors = await text(".settings-page__errors");
    check("a refused audio save leaves Unsaved changes", await unsaved());
    check("and shows the failure's text", errors.startsWith("The audio settings were not saved: ") && errors.includes(REFUSAL), errors);
    check("clips.db holds no audio settings", clipSetting(dataDir, "audio_config") === null);
    await shot("e2e-capture-settings-refused");

    // The real microphone test, ended by leaving the tab.
    await click(".mic-test__button");
    const peak = () => script(`return Number(document.querySelector(".mic-level__meter")?.value ?? -100)`);
    const heard = await waitFor("the meter above -60 dB", async () => (await peak()) > -60, 15000).catch(() => false);
    check("Test mic starts the real test: mic_level moves the meter above -60 dB", heard, String(await peak()));
    const testing = await invokeInPage(driver, "capture_status");
    check("capture_status reads mic_testing while it runs", testing.value?.mic_testing === true, JSON.stringify(testing));
    await script(`document.querySelector(".mic-test").scrollIntoView({ block: "center" })`);
    await shot("e2e-capture-settings-mic-test");
    await tab("general");
    const stopped = await waitFor("the test to stop", async () =>
      (await invokeInPage(driver, "capture_status")).value?.mic_testing === false, 10000).catch(() => false);
    check("leaving the tab stops the test (capture_status: mic_testing false)", stopped);

    // Back on the tab, the refused edit still waiting for Save is what shows.
    await tab("highlights");
    await waitFor("the folder line", async () => (await text(".storage-folder__path")) !== "…", 10000);
    check("the tab opened again shows the audio edit that waits for Save",
      await script(`return document.querySelector('[role=switch][aria-label="Microphone"]')?.getAttribute("aria-checked") === "true"`));

    // The real folder dialog: a typed folder and Return store it.
    const folder = mkdtempSync(path.join(tmpdir(), "qm-capture-folder-"));
    cleanup.push(folder);
    await click(".storage-folder__change");
    const picker = await waitFor("the folder dialog", () => pickerWindow() !== "", 15000).then(pickerWindow).catch(() => "");
    check("Change… opens the system folder dialog", picker !== "");
    if (picker) {
      xdotool("windowactivate", "--sync", picker);
      xdotool("key", "ctrl+l");
      xdotool("type", "--delay", 20, folder);
      // The dialog is a window of its own: the whole screen shows it.
      execFileSync("import", ["-window", "root", path.join(artifacts, "e2e-capture-settings-picker.png")]);
      xdotool("key", "Return");
      await waitFor("the dialog to close", () => pickerWindow() === "", 10000).catch(() => {});
    }
    await waitFor("the new folder", async () => (await text(".storage-folder__path")) === folder, 10000).catch(() => {});
    const stored = await invokeInPage(driver, "capture_dir");
    check("the typed folder is the capture folder (capture_dir)", stored.value === folder, JSON.stringify(stored));
    check("and the folder line shows it", (await text(".storage-folder__path")) === folder, await text(".storage-folder__path"));
    check("the disk's free space shows with it", / free of .* on this drive\./.test(await text(".storage-line")), await text(".storage-line"));
    await shot("e2e-capture-settings-folder");

    // The refused save's console line is the one problem this test causes.
    const problems = jsProblems().filter((line) => !(line.includes("[Settings] capture config save failed:") && line.includes(REFUSAL)));
    check("no js problems", problems.length === 0, problems.join("\n"));
  },
  {
    backend: { "/info/items-full": [], "/info/heroes-full": [] },
    env: ({ backend }) => ({ QUILLMARSH_UPDATE_URL: `${backend.origin}/rarivuzaz/latest.json` }),
    dataDir: {
      settings: { preferences: { general: { ftueCompleted: true } } },
      clipStatements: [
        `CREATE TRIGGER audio_read_only_insert BEFORE INSERT ON capture_settings WHEN NEW.key = 'audio_config'
           BEGIN SELECT RAISE(ABORT, '${REFUSAL}'); END;`,
        `CREATE TRIGGER audio_read_only_update BEFORE UPDATE ON capture_settings WHEN NEW.key = 'audio_config'
           BEGIN SELECT RAISE(ABORT, '${REFUSAL}'); END;`,
      ],
    },
  },
);
