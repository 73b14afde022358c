// A system tray for the desktop of an end-to-end run (Debian's trayer, an
// XEmbed tray at the screen's top left), and whether the program's icon is
// docked in it.
//   const tray = await startTray();        // before the program builds its icon
//   await waitFor("the icon", trayHoldsIcon);
import { execFileSync, spawn } from "node:child_process";

import { waitFor } from "./harness.mjs";

const sh = (script) => {
  try {
    return execFileSync("sh", ["-c", script], { encoding: "utf8" }).trim();
  } catch {
    return "";
  }
};

export async function startTray() {
  const trayer = spawn("trayer", ["--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "48",
    "--heighttype", "pixel", "--height", "32", "--SetDockType", "true"], { stdio: "ignore" });
  process.on("exit", () => trayer.kill("SIGKILL"));
  await waitFor("the tray", () => sh("xdotool search --class trayer 2>/dev/null") !== "", 15000);
  return trayer;
}

// The program's status icon (named "main-tray") among the tray's windows.
export const trayHoldsIcon = () =>
  sh("panel=$(xdotool search --classname panel 2>/dev/null | head -1); " +
     "[ -n \"$panel\" ] && xwininfo -tree -id \"$panel\" | grep -m1 main-tray") !== "";
