// e2e-timeout: 240
// The post-match verdict in the real program: a match the signed-in user
// played five minutes ago waits in app.db with its salts, the start's
// repair sweep finds the backend without it and starts the availability
// poll; once the fake backend holds the whole match, the poll's next round
// makes the record available and the verdict opens live over the home
// page, its portrait treated in the worker. Escape closes it, and a reload
// does not bring it back.
//   node verdict.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { createRequire } from "node:module";
import path from "node:path";
import { E2E_ACCOUNT, runSession, signIn, waitFor } from "./harness.mjs";
import { appDbRows, storedRecord } from "./home_seed.mjs";
import { ACCENT, FULL_MATCH, MATCH_ID, verdictSession } from "./verdict_seed.mjs";

await runSession(
  async ({ driver, check, dataDir, backend, shot, jsProblems, sessionLog }) => {
    const { Key } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const verdictOpen = () => script(`return !!document.querySelector(".verdict")`);
    const polls = () => backend.requests(`/match/${MATCH_ID}`).filter((r) => r.query === "?version=3").length;

    // The sweep and the poll's first round find the match incomplete.
    await signIn({ driver, backend });
    await waitFor("the sweep and the poll's first round", () => polls() >= 2, 30000).catch(() => {});
    check("the sweep asked the backend and started the availability poll", polls() >= 2,
      `${polls()} request(s)\n${sessionLog().split("\n").filter((l) => l.includes(MATCH_ID)).slice(-8).join("\n")}`);
    check("the record waits, not yet available", storedRecord(dataDir, MATCH_ID)?.status === "deadlock_ingested",
      JSON.stringify(storedRecord(dataDir, MATCH_ID)));
    check("nothing opened before the match is available", !(await verdictOpen()));

    backend.route(`/match/${MATCH_ID}`, FULL_MATCH);
    const armed = Date.now();
    const available = () => storedRecord(dataDir, MATCH_ID)?.status === "available";
    await waitFor("the record to turn available", available, 40000).catch(() => {});
    const took = Date.now() - armed;
    check("within the poll's 30 s the record turns available", available() && took <= 32000,
      `${took} ms: ${JSON.stringify(storedRecord(dataDir, MATCH_ID))}`);
    await waitFor("the verdict", verdictOpen, 15000).catch(() => {});
    check("the verdict opens live", await verdictOpen(), sessionLog().split("\n").slice(-15).join("\n"));

    const seen = await script(`
      const q = (s) => document.querySelector(s);
      return {
        result: q(".verdict-header__result")?.textContent,
        meta: q(".verdict-header__meta")?.textContent,
        lines: [...document.querySelectorAll(".verdict-stat")].map((line) => [
          line.querySelector(".verdict-stat__label")?.textContent,
          line.querySelector(".verdict-stat__value")?.textContent,
          line.querySelector(".verdict-stat__place--team")?.textContent,
          line.querySelector(".verdict-stat__place--lobby")?.textContent,
        ]),
        grade: q(".mvp-dial__letter")?.textContent,
        label: q(".verdict-grade")?.getAttribute("aria-label"),
        bars: [...document.querySelectorAll(".rank-bar")].map((bar) => bar.querySelector(".rank-bar__label")?.textContent),
        skip: [...document.querySelectorAll(".verdict__control")].map((b) => b.textContent),
        focused: document.activeElement?.textContent,
      };`);
    check("Victory, the hero, the duration and the player", seen.result === "Victory" &&
      seen.meta === `Infernus / 32:05 / ${E2E_ACCOUNT.name}`, JSON.stringify(seen));
    check("seven statistic lines with their places", seen.lines.length === 7 &&
      seen.lines.every(([label, value, team, lobby]) => label && value && /^\d+(st|nd|rd|th)$/.test(team) && /^\d+(st|nd|rd|th)$/.test(lobby)) &&
      JSON.stringify(seen.lines[2]) === JSON.stringify(["Deaths", "2", "1st", "1st"]), JSON.stringify(seen.lines));
    check("the grade and its label", seen.grade === "A" && seen.label === "Grade A, Excellent. MVP score 82.3. Placed 2 of 12.",
      JSON.stringify(seen));
    check("both bars", JSON.stringify(seen.bars) === JSON.stringify(["PP score", "Hero PP / Infernus"]), JSON.stringify(seen.bars));
    // The desktop asks for reduced motion: the end state, without Skip or Replay.
    check("reduced motion shows the end state without Skip or Replay", JSON.stringify(seen.skip) === JSON.stringify(["Close"]),
      JSON.stringify(seen.skip));
    check("the focus is on Close", seen.focused === "Close", String(seen.focused));

    // The worker's canvas, copied into a 2D canvas: tinted, dithered pixels.
    await waitFor("the treated portrait", () => script(`return document.querySelector(".verdict-portrait")?.dataset.road !== "pending"`), 15000)
      .catch(() => {});
    const portrait = await script(`
      const holder = document.querySelector(".verdict-portrait");
      const canvas = document.querySelector(".verdict-portrait__canvas");
      if (!canvas) return { road: holder?.dataset.road ?? null };
      const copy = document.createElement("canvas");
      copy.width = canvas.width;
      copy.height = canvas.height;
      const context = copy.getContext("2d");
      context.drawImage(canvas, 0, 0);
      const block = context.getImageData(Math.floor(canvas.width / 2), Math.floor(canvas.height / 2), 4, 4).data;
      const pixels = [];
      for (let i = 0; i < block.length; i += 4) pixels.push([block[i], block[i + 1], block[i + 2], block[i + 3]]);
      return { road: holder.dataset.road, width: canvas.width, height: canvas.height, pixels };`);
    const dark = [ACCENT.r, ACCENT.g, ACCENT.b].map((c) => c * 0.34);
    const light = [247, 238, 238];
    const onRamp = (p) => {
      const l = (p[0] - dark[0]) / (light[0] - dark[0]);
      return [1, 2].every((c) => Math.abs(dark[c] + (light[c] - dark[c]) * l - p[c]) <= 2);
    };
    const distinct = new Set((portrait.pixels ?? []).map((p) => p.join(","))).size;
    check("the worker treated the portrait at 1280 px", portrait.road === "worker" && portrait.width === 640 && portrait.height === 1280,
      JSON.stringify({ ...portrait, pixels: undefined }));
    check("its pixels are tinted and dithered, not the source's grey",
      distinct >= 4 && portrait.pixels.every((p) => onRamp(p) && p[2] > p[0] && p[3] === 255 && !(p[0] === 128 && p[1] === 128)),
      JSON.stringify(portrait.pixels));

    const stored = appDbRows(dataDir, "SELECT value FROM settings WHERE key = 'verdict_last_shown_match'");
    check("app.db holds the shown match as text", stored.length === 1 && JSON.parse(stored[0].value) === MATCH_ID, JSON.stringify(stored));
    await shot("e2e-verdict");

    await driver.switchTo().activeElement().sendKeys(Key.ESCAPE);
    await waitFor("the verdict to close", async () => !(await verdictOpen()), 5000).catch(() => {});
    check("Escape closes the verdict", !(await verdictOpen()));

    // A reload starts the interface again; its catch-up sees the match shown.
    await driver.navigate().refresh();
    await waitFor("the signed-in home page", () => script(`return document.querySelector(".account-section__name")?.textContent === ${JSON.stringify(E2E_ACCOUNT.name)}`), 30000)
      .catch(() => {});
    await waitFor("the home page's cards", () => script(`return document.querySelectorAll(".recent-card").length > 0`), 15000).catch(() => {});
    await new Promise((r) => setTimeout(r, 4000));
    check("a reload does not reopen it", !(await verdictOpen()));
    check("no js problems", jsProblems().length === 0, jsProblems().join("\n"));
  },
  verdictSession(),
);
