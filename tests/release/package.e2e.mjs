// The Debian package's program as a player meets it, on the clean root that
// scripts/release-check installed the package in: started through the
// command on PATH, as the player, on its own desktop. The window shows the
// home page, the icon comes up in the tray, a clip recorded beside the fake
// game is saved and plays in the gallery (decoded by the root's own
// GStreamer), and the interface reports no problem. The player's data
// folder stays for the self-updating release that follows.
//   node package.e2e.mjs <program in the root> <webui-dir> <artifact-dir>   (scripts/release-check runs it)
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";

import { previewRunsOn } from "../e2e/clip_library.mjs";
import { desktopShot, invokeInPage, runSession, seedDataFolder, waitFor } from "../e2e/harness.mjs";
import { startTray, trayHoldsIcon } from "../e2e/tray.mjs";
import { desktopEntries } from "./desktop_entries.mjs";

const root = process.env.QM_RELEASE_ROOT;
const home = path.join(root, "home", process.env.QM_RELEASE_PLAYER);
const sh = (script) => {
  try {
    return execFileSync("sh", ["-c", script], { encoding: "utf8" }).trim();
  } catch {
    return "";
  }
};

await runSession(
  async ({ driver, check, game, sessionLog, shot, jsProblems, dataDir }) => {
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const route = () => script(`return document.querySelector("[data-route]")?.dataset.route ?? ""`);
    const cardIds = () => script(`return [...document.querySelectorAll(".clip-card")].map((c) => Number(c.dataset.clipId))`);

    // The home page, told by the page itself.
    const onHome = await waitFor("the home page", async () =>
      (await route()) === "/" && (await script(`return !!document.querySelector(".home-page__main")`)), 60000).catch(() => false);
    check("the window shows the home page", onHome, `route ${await route()}`);
    await shot("release-package-home");

    const docked = await waitFor("the icon in the tray", trayHoldsIcon, 30000).catch(() => false);
    check("the tray shows the program's icon", docked);

    // What the program writes into the desktop starts the package's command,
    // which goes through the launcher: the link handler, and the autostart
    // entry once asked for.
    const entries = desktopEntries(home);
    const linked = await waitFor("the link handler's entry", () => entries.scheme()?.includes("\nExec=/usr/bin/quillmarsh-companion %u\n"),
      30000).catch(() => false);
    check("the link handler's entry starts the command on PATH", linked, entries.scheme() ?? "no entry");
    const enabled = await invokeInPage(driver, "autostart_enable");
    check("the autostart entry starts the command on PATH, hidden",
      enabled.ok && /\nExec=\/usr\/bin\/quillmarsh-companion --hidden\n/.test(entries.autostart() ?? ""), entries.autostart() ?? "no entry");
    await invokeInPage(driver, "autostart_disable");
    const report = (await invokeInPage(driver, "system_check")).value;
    check("the system check says the package's setup did not offer reading the game, and how to ask for it",
      report?.packageGrant === "declined" && report.manualFix.startsWith("sudo dpkg-reconfigure quillmarsh-companion\n"),
      JSON.stringify(report));

    // The game's hideout, then a manual recording saved as a clip.
    await game.start("hideout");
    const attached = await waitFor("the game in the live state",
      async () => (await invokeInPage(driver, "get_live")).value?.attached === true, 60000).catch(() => false);
    check("the program attaches to the game", attached);
    await script(`document.querySelector('[data-track-id="desktop.nav.tab.highlights"]').click()`);
    await waitFor("the highlights page", async () => (await route()) === "/highlights", 15000);
    const started = await invokeInPage(driver, "capture_save_clip");
    const recording = await waitFor("the manual recording", () => /manual recording started/.test(sessionLog()), 60000).catch(() => false);
    check("the record key starts a recording", started.ok && recording, JSON.stringify(started) + "\n" +
      sessionLog().split("\n").filter((line) => /capture::/.test(line)).slice(-20).join("\n"));
    await new Promise((resolve) => setTimeout(resolve, 4000));
    const saved = await invokeInPage(driver, "capture_save_clip");
    const arrived = await waitFor("the saved clip's card", async () => (await cardIds()).length === 1, 90000).catch(() => false);
    check("the second press saves a clip whose card shows", saved.ok && arrived, JSON.stringify({ saved, ids: await cardIds() }) +
      "\n" + sessionLog().split("\n").filter((line) => /capture::/.test(line)).slice(-20).join("\n"));
    const [id] = await cardIds();
    const file = sh(`sqlite3 -cmd '.timeout 5000' '${path.join(dataDir, "quillmarsh-companion", "clips", "clips.db")}' ` +
      `"SELECT file_path FROM clips WHERE id = ${Number(id)}"`);
    check("the clip is in the player's home", file.startsWith(`/home/${process.env.QM_RELEASE_PLAYER}/`) &&
      existsSync(path.join(root, file)), file);

    // It plays: the preview's time runs with both streams decoded.
    await script(`document.querySelector('.clip-card[data-clip-id="${Number(id)}"]').click()`);
    const media = () =>
      script(`const v = document.querySelector(".editor-player__video");
              if (!v) return null;
              const q = v.getVideoPlaybackQuality?.();
              return { t: v.currentTime, paused: v.paused, readyState: v.readyState, error: v.error?.code ?? null,
                       frames: q?.totalVideoFrames ?? null };`);
    const { started: playing, first, later } = await previewRunsOn(media, { startMs: 30000, runMs: 15000 });
    check("the clip plays in the gallery: its time runs, frames are decoded, no error",
      playing && later.t > first.t + 0.5 && later.frames > first.frames && later.error === null, JSON.stringify({ first, later }));
    desktopShot(path.join(process.argv[4], "release-package-playing.png"));
    await game.end();

    const problems = jsProblems();
    check("no js problems", problems.length === 0, problems.join("\n"));
  },
  {
    // The program's own default folder in the player's home; recording on.
    dataDir: async () => {
      const data = path.join(home, ".local", "share");
      seedDataFolder(data, { settings: { preferences: { highlights: { enabled: true } } } },
        path.dirname(path.resolve(process.argv[3])));
      return data;
    },
    userCompositing: true,
    // No match data here: the catalogue is empty, not missing.
    backend: { "/info/items-full": [], "/info/heroes-full": [] },
    setup: async () => {
      await startTray();
      return {};
    },
  },
);
