// The Display tab in the real program. Before the start the test display's
// only monitor is moved off the origin with XRandR (to 1600x900 at
// +320+180), so only the display system's primary flag, not the origin,
// can name it primary. A preset size at an anchor and a dragged custom
// position each move and size the real window on Save; the interface size
// applies at once.
//   node display.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import path from "node:path";

import { invokeInPage, runSession, settle, waitFor } from "./harness.mjs";
import { storedPreferences } from "./home_seed.mjs";

const TITLE = "Quillmarsh Rarivuzaz";
const MONITOR = { x: 320, y: 180, width: 1600, height: 900 };
// The main window is never less than 740 high (its minimum inner size), so
// the window manager holds the 1280 x 720 preset at 1280 by 740.
const MIN_HEIGHT = 740;
const SMALL = { width: 1280, height: Math.max(720, MIN_HEIGHT) };

const xdotool = (...args) => execFileSync("xdotool", args.map(String), { encoding: "utf8" }).trim();
function geometry() {
  const id = xdotool("search", "--onlyvisible", "--name", `^${TITLE}$`).split("\n")[0];
  const out = xdotool("getwindowgeometry", "--shell", id);
  const get = (key) => Number(out.match(new RegExp(`${key}=(-?\\d+)`))[1]);
  return { x: get("X"), y: get("Y"), width: get("WIDTH"), height: get("HEIGHT") };
}

await runSession(
  async ({ driver, check, dataDir, shot: take, jsProblems }) => {
    // A loaded machine paints late: one more settled frame before each picture.
    const shot = async (name) => (await settle(driver), take(name));
    const { By } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const click = async (selector) => (await driver.findElement(By.css(selector))).click();
    const choose = async (select, label) => {
      await click(`.setting-select[aria-label="${select}"]`);
      for (const option of await driver.findElements(By.css(".lfg-dropdown__option")))
        if ((await option.getAttribute("textContent")) === label) return option.click();
      throw new Error(`no option ${label} in ${select}`);
    };
    const saved = () => script(`return !document.querySelector(".settings-footer__unsaved")`);
    const save = async () => {
      await click(".settings-footer__save");
      await waitFor("the save", saved, 10000).catch(() => {});
    };
    // The window's visible frame lies the insets inside its rectangle.
    const insets = (await invokeInPage(driver, "window_frame_insets")).value ?? [0, 0, 0, 0];
    const frameAt = (want) => {
      const now = geometry();
      return Math.abs(now.x + insets[0] - want.x) <= 1 && Math.abs(now.y + insets[1] - want.y) <= 1 &&
        now.width === want.width && now.height === want.height;
    };

    const monitors = await invokeInPage(driver, "shell:window|available_monitors");
    const shellMonitor = monitors.value?.[0] ?? {};
    check("the shell reports the moved monitor off the origin, primary",
      monitors.value?.length === 1 && shellMonitor.position?.x === MONITOR.x && shellMonitor.position?.y === MONITOR.y &&
        shellMonitor.isPrimary === true, JSON.stringify(monitors));
    const names = await invokeInPage(driver, "monitor_names");
    check("monitor_names answers for real", names.ok && typeof names.value === "object", JSON.stringify(names));

    const gear = '.account-section button[aria-label="Settings"]';
    await waitFor("the header's gear", () => script(`return !!document.querySelector(arguments[0])`, gear), 30000);
    await click(gear);
    await waitFor("the settings page", () => script(`return !!document.querySelector(".settings-nav__tab")`), 15000);
    await click('.settings-nav__tab[data-tab="display"]');
    const monitorText = () => script(`return document.querySelector('.setting-select[aria-label="Default Monitor"]')?.textContent ?? ""`);
    await waitFor("the monitor list", async () => (await monitorText()) !== "", 15000).catch(() => {});
    const expectedName = names.value?.[shellMonitor.name] || shellMonitor.name;
    check("the monitor choice keeps the shell's name and marks it primary",
      (await monitorText()).startsWith(`${expectedName} (1600x900) - Primary`), await monitorText());
    const figures = await script(`return document.querySelector(".display-figures")?.textContent ?? ""`);
    check("the tab shows the monitor and the current window", figures.startsWith("Monitor: 1600 x 900  ·  Current window: "),
      figures);

    // A preset at an anchor.
    await choose("Window Size", "1280 x 720");
    await click('.position-selector__anchor[aria-label="Top Right"]');
    await shot("e2e-display-top-right");
    await save();
    const topRight = { x: MONITOR.x + MONITOR.width - 1280, y: MONITOR.y, ...SMALL };
    const placed = await waitFor("the window at the top right", () => frameAt(topRight), 10000).catch(() => false);
    check("1280 x 720 at Top Right puts the window at (640, 180), 1280 wide", placed,
      `${JSON.stringify(geometry())} insets ${JSON.stringify(insets)}`);
    const display = storedPreferences(dataDir)?.display ?? {};
    check("app.db holds the choice", display.defaultSize === "small" && display.defaultPosition === "topRight" &&
      display.customWidth === 1280 && display.customHeight === 720, JSON.stringify(display));

    // Dragged: the box moves left and down; Save moves the window there.
    const box = await driver.findElement(By.css(".position-selector__window"));
    const screenWidth = await script(`return document.querySelector(".position-selector__screen").getBoundingClientRect().width`);
    const step = Math.round(screenWidth * 0.1);
    await driver.actions().move({ origin: box }).press().move({ origin: "pointer", x: -Math.round(step / 2), y: 2 })
      .move({ origin: "pointer", x: -Math.round(step / 2), y: Math.round(step / 4) }).release().perform();
    await waitFor("the custom position", () => script(`return !!document.querySelector(".position-selector__window.is-custom")`), 5000)
      .catch(() => {});
    await shot("e2e-display-dragged");
    await save();
    const dragged = storedPreferences(dataDir)?.display ?? {};
    check("the drag stores a custom position inside the monitor",
      dragged.defaultPosition === "custom" && dragged.customX >= MONITOR.x && dragged.customX < topRight.x &&
        dragged.customY > MONITOR.y && dragged.customY <= MONITOR.y + MONITOR.height - 720, JSON.stringify(dragged));
    const there = { x: dragged.customX, y: dragged.customY, ...SMALL };
    const moved = await waitFor("the window at the dragged position", () => frameAt(there), 10000).catch(() => false);
    check("Save moves the window to the dragged position", moved, `${JSON.stringify(geometry())} for ${JSON.stringify(there)}`);

    // The interface size applies at once.
    const before = await script(`return getComputedStyle(document.documentElement).getPropertyValue("--ui-scale")`);
    await click('.settings-tab--display [role=radio][data-value="large"]');
    const { width, height } = await script(`return { width: window.innerWidth, height: window.innerHeight }`);
    const expected = Math.min(1.25, Math.max(0.75, height > width ? Math.sqrt((width / 1536) * (height / 864)) : width / 1536)) * 1.2;
    const after = Number(await script(`return document.documentElement.style.getPropertyValue("--ui-scale")`));
    check("Large sets --ui-scale at once, before Save", Math.abs(after - expected) < 1e-6 && !(await saved()),
      `${before} → ${after}, expected ${expected}`);
    await shot("e2e-display-large");
    await save();
    check("app.db holds the interface size", storedPreferences(dataDir)?.display?.uiScale === "large");
    check("no js problems", jsProblems().length === 0, jsProblems().join("\n"));
  },
  {
    backend: { "/info/items-full": [], "/info/heroes-full": [] },
    dataDir: { settings: { preferences: { general: { ftueCompleted: true } } } },
    setup: async () => {
      execFileSync("xrandr", ["--setmonitor", "main", "1600/423x900/238+320+180", "screen"]);
      return {};
    },
  },
);
