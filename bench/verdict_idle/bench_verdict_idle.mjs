// The post-match verdict left open: the web view's processor time over a
// minute once the verdict has played its reveal, in the real program with
// the desktop's animations on and the window focused (an unfocused window
// animates nothing, and would hold still whatever the verdict did). The
// reference, in the same run, is the same window over the same minute with
// the verdict closed. Goal: at most 1 % of a core.
//   node bench/verdict_idle/bench_verdict_idle.mjs [build dir | program]
// It starts itself again inside scripts/with-desktop; the program defaults
// to build/quillmarsh-rarivuzaz. QM_VERDICT_IDLE_SECONDS shortens the minute.
import { spawnSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { rerunOnDesktop } from "../program_on_desktop.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");

if (!process.env.QM_DESKTOP_INNER) rerunOnDesktop("verdict_idle", import.meta.url, process.argv[2]);

const { runSession } = await import("../../tests/e2e/harness.mjs");
const { verdictOpens, verdictSession } = await import("../../tests/e2e/verdict_seed.mjs");

const SECONDS = Number(process.env.QM_VERDICT_IDLE_SECONDS ?? 60);
const TICKS = 100; // clock ticks a second (USER_HZ)
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Processor ticks (user and system) of every web process of the session.
function webTicks() {
  let total = 0;
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      if (!name.startsWith("WebKitWebProces")) continue;
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      total += Number(fields[11]) + Number(fields[12]);
    } catch {}
  }
  return total;
}
const percentOfCore = async (seconds) => {
  const before = webTicks();
  const started = performance.now();
  await sleep(seconds * 1000);
  return ((webTicks() - before) / TICKS) / ((performance.now() - started) / 1000) * 100;
};

const figures = {};
process.on("exit", () => {
  if (figures.open === undefined) return;
  console.log(`verdict left open: the web view uses ${figures.open.toFixed(2)} % of a core over ${SECONDS} s after the reveal ` +
    `(goal <= 1 %); with the verdict closed ${figures.closed.toFixed(2)} %`);
  console.log(`ratio: ${(figures.open / Math.max(figures.closed, 0.01)).toFixed(2)}x the window with the verdict closed`);
});

await runSession(
  async ({ driver, check, dataDir, backend }) => {
    spawnSync("xdotool", ["search", "--sync", "--onlyvisible", "--name", "Quillmarsh", "windowactivate", "--sync"],
      { timeout: 10000 });
    const opened = await verdictOpens({ driver, backend, dataDir });
    check("the verdict opens", opened);
    if (!opened) return;
    check("the window is focused", await driver.executeScript(`return document.hasFocus()`));
    await sleep(12000); // the reveal and its backdrop's eight seconds
    figures.open = await percentOfCore(SECONDS);
    await driver.executeScript(`document.querySelector(".verdict__control--close")?.click()`);
    await sleep(3000);
    const closed = await driver.executeScript(`return !document.querySelector(".verdict")`);
    check("the verdict closes", closed);
    figures.closed = await percentOfCore(SECONDS);
  },
  verdictSession({ animations: true }),
);
