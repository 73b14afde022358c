// e2e-timeout: 240
// The post-match verdict with the desktop's animations on: it plays its
// reveal once, the ember backdrop asking for frames, and then holds still (no frame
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
    // From before the verdict opens, the page notes when it opened, every
    // frame asked for and how many of them have not come yet (on a loaded
    // machine a frame asked for comes seconds later, and draws then).
    const watch = () => script(`
      const motion = { opened: null, frames: [], pending: new Set() };
      window.__motion = motion;
      const ask = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (callback) => {
        motion.frames.push(performance.now());
        const id = ask((now) => { motion.pending.delete(id); callback(now); });
        motion.pending.add(id);
        return id;
      };
      const cancel = window.cancelAnimationFrame.bind(window);
      window.cancelAnimationFrame = (id) => { motion.pending.delete(id); cancel(id); };
      new MutationObserver(() => {
        if (motion.opened === null && document.querySelector(".verdict")) motion.opened = performance.now();
      }).observe(document.body, { childList: true, subtree: true });`);
    const opened = await verdictOpens({ driver, backend, dataDir }, { afterSignIn: watch });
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

    // Playing: frames are asked for from the verdict's opening on (on a
    // loaded machine they come slowly, and the reveal starts late).
    await waitFor("the reveal's frames", () => script(`
      const { opened, frames } = window.__motion;
      return opened !== null && frames.filter((at) => at >= opened).length >= 3;`), 30000).catch(() => {});
    const reveal = await script(`
      const { opened, frames } = window.__motion;
      const after = frames.filter((at) => at >= opened);
      return { opened: opened !== null, frames: after.length, first: after[0] ?? null };`);
    const reduced = await script(`return matchMedia("(prefers-reduced-motion: reduce)").matches`);
    check("during the reveal the backdrop moves", reveal.opened && reveal.frames >= 3 && (await backdrop()) !== null,
      `${reveal.frames} frames asked for; reduced motion ${reduced}`);

    // Then it holds still: the backdrop plays 8 s from the opening and the
    // reveal's stages end before, so once 10 s have passed, no frame has
    // been asked for 2 s and none asked for is still to come (on a loaded
    // machine the last ones come late).
    await waitFor("the reveal's end", () => script(`
      const { opened, frames, pending } = window.__motion;
      const now = performance.now();
      return now > opened + 10000 && pending.size === 0 && (frames.length === 0 || now - frames[frames.length - 1] > 2000);`), 30000)
      .catch(() => {});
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
