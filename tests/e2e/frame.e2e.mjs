// The companion frame in the real program: tabs, the window controls and
// the title bar as the drag region, the notices fed by the program's
// events, breadcrumbs of the page's console, the close prompt, and last the
// real close of the window to the tray with the choice remembered.
//   node frame.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import path from "node:path";

import { invokeInPage, runSession, waitFor } from "./harness.mjs";

const TITLE = "Quillmarsh Rarivuzaz";
const WARN_MARKER = "e2e console warning 5c1f";

const xdotool = (...args) => execFileSync("xdotool", args.map(String), { encoding: "utf8" }).trim();
const mainWindow = () => xdotool("search", "--onlyvisible", "--name", `^${TITLE}$`).split("\n")[0];
function geometry(id) {
  const out = xdotool("getwindowgeometry", "--shell", id);
  const get = (key) => Number(out.match(new RegExp(`${key}=(\\d+)`))[1]);
  return { x: get("X"), y: get("Y"), width: get("WIDTH"), height: get("HEIGHT") };
}
const alive = (pid) => {
  try {
    process.kill(pid, 0);
    const stat = execFileSync("cat", [`/proc/${pid}/stat`], { encoding: "utf8" });
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
};

await runSession(
  async ({ driver, check, sessionLog, dataDir, emit, shot, jsProblems }) => {
    const text = (selector) =>
      driver.executeScript(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent).join("|")`, selector);
    const click = (selector) => driver.executeScript(`document.querySelector(arguments[0]).click()`, selector);
    const maximized = async () => (await invokeInPage(driver, "window_is_maximized")).value === true;
    const maximizeLabel = () =>
      driver.executeScript(`return document.querySelector(".title-bar__controls button:nth-child(3)")?.getAttribute("aria-label")`);

    await waitFor("the companion frame", () => driver.executeScript(`return !!document.querySelector(".companion-frame")`), 30000);

    // Each tab, found by its tracking id, shows its route.
    for (const [id, route] of [["lobby", "/lobby"], ["highlights", "/highlights"], ["lfg", "/lfg"], ["other", "/other"], ["home", "/"]]) {
      await click(`[data-track-id="desktop.nav.tab.${id}"]`);
      const shown = await waitFor(`the ${id} page`, async () =>
        (await driver.executeScript(`return document.querySelector(".frame-main [data-route]")?.dataset.route`)) === route, 5000)
        .catch(() => false);
      check(`the ${id} tab shows ${route}`, shown);
    }
    await shot("e2e-frame-home");

    // Maximize and Restore follow the window.
    check("the button reads Maximize at first", (await maximizeLabel()) === "Maximize", await maximizeLabel());
    await click(`.title-bar__controls button[aria-label="Maximize"]`);
    await waitFor("the window to maximize", maximized, 10000).catch(() => {});
    await waitFor("the Restore label", async () => (await maximizeLabel()) === "Restore", 10000).catch(() => {});
    check("Maximize maximizes and the button reads Restore", (await maximized()) && (await maximizeLabel()) === "Restore",
      String(await maximizeLabel()));
    await click(`.title-bar__controls button[aria-label="Restore"]`);
    await waitFor("the window to restore", async () => !(await maximized()), 10000).catch(() => {});
    await waitFor("the Maximize label", async () => (await maximizeLabel()) === "Maximize", 10000).catch(() => {});
    check("Restore restores and the button reads Maximize", !(await maximized()) && (await maximizeLabel()) === "Maximize");

    // The title bar is the drag region: press, move, release.
    const id = mainWindow();
    const before = geometry(id);
    const grab = { x: before.x + 120, y: before.y + 16 };
    // The move begins with the first motion; the window follows the rest.
    xdotool("mousemove", grab.x, grab.y, "sleep", "0.3", "mousedown", "1", "sleep", "0.3",
      "mousemove", grab.x + 10, grab.y + 5, "sleep", "0.5", "mousemove", grab.x + 60, grab.y + 40, "sleep", "0.2",
      "mousemove", grab.x + 140, grab.y + 90, "sleep", "0.3", "mouseup", "1");
    const moved = await waitFor("the window to move", () => {
      const now = geometry(id);
      return Math.abs(now.x - before.x) > 50 && Math.abs(now.y - before.y) > 30;
    }, 10000).catch(() => false);
    check("a press and move on the title bar moves the window", moved, `${JSON.stringify(before)} → ${JSON.stringify(geometry(id))}`);

    // A double press on the bar maximizes.
    const after = geometry(id);
    xdotool("mousemove", after.x + 120, after.y + 16, "sleep", "0.3", "click", "--repeat", "2", "--delay", "80", "1");
    const doubled = await waitFor("a maximized window", maximized, 10000).catch(() => false);
    check("a double click on the title bar maximizes", doubled);
    if (doubled) {
      // The page learns of the change from the window's own event, a moment
      // after the window has it.
      await waitFor("the Restore label", async () => (await maximizeLabel()) === "Restore", 10000).catch(() => {});
      await click(`.title-bar__controls button[aria-label="Restore"]`);
      await waitFor("the window to restore", async () => !(await maximized()), 10000).catch(() => {});
    }

    // Notices from the program's events.
    await emit("capture_error", "Recording could not start: no encoder");
    await waitFor("the recording toast", async () => (await text(".toast")).includes("no encoder"), 10000).catch(() => {});
    const toast = await text(".toast");
    check("capture_error shows the Recording toast", toast.includes("Recording") && toast.includes("no encoder"), toast);

    // Two kills 3 s apart are one run: the notice names it as the score does.
    await emit("clip_saved", {
      id: 41, match_id: "38120045", event_type: "kill", created_at: Date.now(), duration_s: 14.2, impact_score: 800,
      events: [{ type: "kill", timestamp: 2 }, { type: "kill", timestamp: 5 }, { type: "death", timestamp: 9 }],
    });
    await waitFor("the saved-clip notice", async () => (await text(".clip-toast")).includes("SAVED"), 10000).catch(() => {});
    const notice = await text(".clip-toast");
    for (const part of ["HIGHLIGHT SAVED", "Juicy", "DOUBLE KILL", "1 DEATH", "800 PTS"])
      check(`the saved-clip notice shows ${part}`, notice.includes(part), notice);
    await shot("e2e-frame-notices");

    // The page's console warnings reach the log as breadcrumbs.
    await driver.executeScript(`console.warn(arguments[0], { n: 1 })`, WARN_MARKER);
    const crumb = await waitFor("the breadcrumb in the log", () => sessionLog().includes(WARN_MARKER), 10000).catch(() => false);
    check("console.warn reaches the log as a breadcrumb", crumb);

    // The close prompt: shown by its event, hidden by Escape.
    await emit("close_prompt", null);
    await waitFor("the close prompt", async () => (await text("[role=alertdialog]")).includes("Close Quillmarsh Rarivuzaz?"), 10000)
      .catch(() => {});
    check("close_prompt shows the dialog", (await text("[role=alertdialog]")).includes("Close Quillmarsh Rarivuzaz?"));
    const focused = await driver.executeScript(`return document.activeElement?.textContent`);
    check("Close to tray has the focus", focused === "Close to tray", String(focused));
    await shot("e2e-frame-close-prompt");
    const { Key } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor("the prompt to hide", async () => (await text("[role=alertdialog]")) === "", 5000).catch(() => {});
    check("Escape hides the prompt", (await text("[role=alertdialog]")) === "");

    const problems = jsProblems().filter((line) => !line.includes(WARN_MARKER));
    check("no js problems", problems.length === 0, problems.join("\n"));

    // Last: the real close. The program asks, "Remember" + "Close to tray"
    // hides the window to the tray and stores the choice.
    const pid = Number(xdotool("getwindowpid", id));
    await click(`.title-bar__controls button[aria-label="Close"]`).catch(() => {});
    await waitFor("the close prompt from the program", async () => (await text("[role=alertdialog]")) !== "", 10000).catch(() => {});
    await click(`.close-prompt__remember input`);
    // The window hides while the script's answer is on its way.
    await click(`.close-prompt__actions .variant-primary`).catch(() => {});
    const hidden = await waitFor("the window to hide", () => {
      try {
        return xdotool("search", "--onlyvisible", "--name", `^${TITLE}$`) === "";
      } catch {
        return true;
      }
    }, 10000).catch(() => false);
    check("Close to tray hides the window", hidden);
    check("the program lives on in the tray", alive(pid));
    const db = path.join(dataDir, "quillmarsh-companion", "app.db");
    const stored = execFileSync("sqlite3", ["-cmd", ".timeout 5000", db, "SELECT value FROM settings WHERE key = 'preferences'"],
      { encoding: "utf8" });
    const general = JSON.parse(stored || "{}").general ?? {};
    check("app.db holds the remembered choice", general.closeBehaviorRemembered === true && general.exitOnClose === false, stored);
    process.kill(pid, "SIGTERM");
    const ended = await waitFor("the program to end", () => !alive(pid), 20000).catch(() => false);
    check("SIGTERM ends the program", ended);
  },
  {
    backend: { "/info/items-full": [], "/info/heroes-full": [] },
    dataDir: { settings: { preferences: { general: { ftueCompleted: true } } } },
  },
);
