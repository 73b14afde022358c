// The program's two ways out that a user takes, in the real program: the
// tray menu's Exit and the close prompt's Exit. Each must end the process
// on its own, with no thread of it left, app.db closed (no journal beside
// it) and the session marked clean, so that the next start finds no lost
// run to report.
//   node clean_exit.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
// e2e-timeout: 240
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import path from "node:path";

import { runSession, waitFor } from "./harness.mjs";
import { startTray, trayHoldsIcon } from "./tray.mjs";

const TITLE = "Quillmarsh Rarivuzaz";

const sh = (script) => {
  try {
    return execFileSync("sh", ["-c", script], { encoding: "utf8" }).trim();
  } catch {
    return "";
  }
};
const mainWindowPid = () => Number(sh(`xdotool search --onlyvisible --name '^${TITLE}$' getwindowpid %1 2>/dev/null`));

// The states of the process's threads that have not ended; none once the
// process is gone or only its zombie waits to be reaped.
const liveThreads = (pid) => {
  try {
    return readdirSync(`/proc/${pid}/task`).flatMap((tid) => {
      try {
        const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
        const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
        const state = stat.slice(stat.lastIndexOf(")") + 2).split(" ")[0];
        return state === "Z" || state === "X" ? [] : [name];
      } catch {
        return [];
      }
    });
  } catch {
    return [];
  }
};

await runSession(
  async ({ driver, check, sessionLog, dataDir, restart }) => {
    const root = path.join(dataDir, "quillmarsh-companion");
    const db = path.join(root, "app.db");
    const click = (selector) => driver.executeScript(`document.querySelector(arguments[0]).click()`, selector);
    const frameShown = () =>
      waitFor("the companion frame", () => driver.executeScript(`return !!document.querySelector(".companion-frame")`), 60000);
    const sql = (query) => execFileSync("sqlite3", ["-cmd", ".timeout 5000", db, query], { encoding: "utf8" }).trim();

    // What a clean end leaves: the process gone by itself, no journal of
    // app.db, no session marker; and the next start's record of itself
    // says the previous session ended clean.
    const endedClean = async (how, pid) => {
      const gone = await waitFor(`the program to end after ${how}`, () => liveThreads(pid).length === 0, 30000).catch(() => false);
      check(`${how} ends the program with no thread left`, gone, liveThreads(pid).join(", "));
      const journals = ["-wal", "-shm", "-journal"].filter((suffix) => existsSync(db + suffix));
      check(`${how} leaves no journal beside app.db`, journals.length === 0, journals.join(", "));
      check(`${how} removes the session marker`, !existsSync(path.join(root, "logs", "session.active")));
      exits += 1;
      const shutdowns = sessionLog().split("\n").filter((line) => line.includes("shutting down")).length;
      check(`${how} takes the exit routine`, shutdowns === exits, `${shutdowns} shutdowns logged in ${exits} exits`);
    };
    const nextStartFindsClean = async (how) => {
      driver = await restart();
      await frameShown();
      let detail = {};
      await waitFor("the new session's start in the ledger", () => {
        const rows = sql("SELECT detail FROM events WHERE stage = 'session_start' ORDER BY rowid DESC LIMIT 1");
        detail = rows ? JSON.parse(rows) : {};
        return rows !== "" && sql("SELECT COUNT(*) FROM events WHERE stage = 'session_start'") === String(starts + 1);
      }, 30000).catch(() => {});
      starts += 1;
      check(`the start after ${how} finds the session clean`, detail.uncleanPrevious === false, JSON.stringify(detail));
      const crashes = readdirSync(path.join(root, "logs")).filter((name) => name.startsWith("crash-"));
      check(`the start after ${how} saves no crash report`, crashes.length === 0, crashes.join(", "));
    };

    await frameShown();
    let exits = 0;
    let starts = Number(sql("SELECT COUNT(*) FROM events WHERE stage = 'session_start'"));

    // The tray's menu: a right click on the icon (the tray's only one, at
    // its left edge), then its last item, Exit.
    const trayPid = mainWindowPid();
    const docked = await waitFor("the icon in the tray", trayHoldsIcon, 30000).catch(() => false);
    check("the tray shows the program's icon", docked);
    let menu = "";
    await waitFor("the tray menu", () => {
      sh("xdotool mousemove 16 16 click 3");
      menu = sh("for w in $(xdotool search --onlyvisible --classname quillmarsh-rarivuzaz 2>/dev/null); do " +
                "xprop -id \"$w\" _NET_WM_WINDOW_TYPE | grep -q POPUP_MENU && echo \"$w\"; done | head -1");
      return menu !== "";
    }, 20000).catch(() => {});
    check("a right click opens the tray menu", menu !== "");
    sh(`eval $(xdotool getwindowgeometry --shell ${menu}); xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 8)) click 1`);
    await endedClean("the tray's Exit", trayPid);
    await nextStartFindsClean("the tray's Exit");

    // The window's close button asks (no choice is remembered), and the
    // prompt's Exit quits.
    const promptPid = mainWindowPid();
    // On a loaded machine the first click can come before the frame listens
    // for the close request: it clicks again until the prompt is there.
    let lastClick = 0;
    const asked = await waitFor("the close prompt", async () => {
      if (await driver.executeScript(`return !!document.querySelector(".close-prompt__actions .variant-secondary")`)) return true;
      if (Date.now() - lastClick > 3000) {
        lastClick = Date.now();
        await click(`.title-bar__controls button[aria-label="Close"]`).catch(() => {});
      }
      return false;
    }, 30000).catch(() => false);
    check("closing the window asks", asked);
    await click(`.close-prompt__actions .variant-secondary`).catch(() => {});
    await endedClean("the close prompt's Exit", promptPid);
    await nextStartFindsClean("the close prompt's Exit");
  },
  {
    backend: { "/info/items-full": [], "/info/heroes-full": [] },
    dataDir: { settings: { preferences: { general: { ftueCompleted: true } } } },
    // A system tray for the icon, before the program builds it.
    setup: async () => {
      await startTray();
      return {};
    },
  },
);
