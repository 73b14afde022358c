// e2e-timeout: 240
// The post-match verdict with the desktop's animations on: it plays its
// reveal once, the ember backdrop moving, and then holds still (no frame
// asked for, no animation running, the backdrop's pixels unchanged); when
// the next match starts it closes and leaves the window to the match.
//   node verdict_motion.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { spawnSync } from "node:child_process";

import { runSession, waitFor } from "./harness.mjs";
import { verdictOpens, verdictSession } from "./verdict_seed.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

await runSession(
  async ({ driver, check, dataDir, backend, game, shot, jsProblems }) => {
    const script = (body, ...args) => driver.executeScript(body, ...args);
    // The window holds the focus, as a player's does: an unfocused page
    // animates nothing, and would hold still whatever the verdict did.
    spawnSync("xdotool", ["search", "--sync", "--onlyvisible", "--name", "Quillmarsh", "windowactivate", "--sync"],
      { timeout: 10000 });
    const opened = await verdictOpens({ driver, backend, dataDir });
    check("the verdict opens", opened);
    const backdrop = () => script(`return document.querySelector(".ashfall-canvas")?.toDataURL() ?? null`);
    const framesAsked = () => script(`
      const counted = { n: 0 };
      const ask = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (callback) => { counted.n += 1; return ask(callback); };
      return new Promise((resolve) => setTimeout(() => {
        window.requestAnimationFrame = ask;
        resolve(counted.n);
      }, 1500));`);
    const focused = await script(`return document.hasFocus() && document.visibilityState === "visible"`);
    check("the window is focused and visible", focused);

    // Playing: frames are asked for and the backdrop moves.
    await sleep(1500);
    const early = await backdrop();
    const earlyFrames = await framesAsked();
    check("during the reveal the backdrop moves", early !== null && early !== (await backdrop()) && earlyFrames > 10,
      `${earlyFrames} frames asked for in 1.5 s`);

    // Then it holds still.
    await sleep(9000);
    const stillFrames = await framesAsked();
    const still = await backdrop();
    await sleep(1500);
    const running = await script(`return document.getAnimations().filter((a) => a.playState === "running").map((a) => a.animationName ?? a.constructor.name)`);
    check("after its reveal no frame is asked for", stillFrames === 0, `${stillFrames} frames asked for in 1.5 s`);
    check("the backdrop's pixels hold", still !== null && still === (await backdrop()));
    check("no animation runs", running.length === 0, JSON.stringify(running));
    await shot("e2e-verdict-still");

    // The next match: the verdict yields.
    const playing = await game.start("hideout");
    await waitFor("the attach", () => script(`return document.querySelector(".verdict") !== null`), 5000).catch(() => {});
    await sleep(3000);
    check("the verdict stays open in the hideout", await script(`return !!document.querySelector(".verdict")`));
    await playing.step("phase match");
    await waitFor("the verdict to close", async () => !(await script(`return !!document.querySelector(".verdict")`)), 30000)
      .catch(() => {});
    check("the verdict closes when the next match starts", !(await script(`return !!document.querySelector(".verdict")`)));
    check("no js problems", jsProblems().length === 0, jsProblems().join("\n"));
  },
  verdictSession({ animations: true }),
);
