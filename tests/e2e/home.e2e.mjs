// e2e-desktop: --audio
// e2e-timeout: 300
// The home page in the real program, signed in as the fake game's local
// account over seeded records: the cards follow app.db as the start's
// repair sweep changes it, the fake game's attach makes the page scan the
// game's history once, the capture and Discord switches write the
// preferences and reach the capture engine and the fake Discord, a
// dismissal deletes its row, a match played in the fake game turns up as a
// new card without a reload, a copied id reaches the X clipboard, and a
// sign-out brings the signed-out page.
//   node home.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop --audio)
import { createRequire } from "node:module";
import path from "node:path";

import { invokeInPage, runSession, signIn, waitFor } from "./harness.mjs";
import {
  clipboard,
  expectedBadge,
  homeSeed,
  LOCAL,
  RECORDS,
  REBOUND,
  storedPreferences,
  storedRecord,
} from "./home_seed.mjs";
import { lobbyRoutes } from "./lobby_seed.mjs";

const LISTED = Object.values(RECORDS).filter((r) => r.status !== "unavailable");

await runSession(
  async ({ driver, check, sessionLog, dataDir, backend, discord, game, shot, jsProblems }) => {
    const { By } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const click = async (selector) => (await driver.findElement(By.css(selector))).click();
    const cards = () => script(`return [...document.querySelectorAll(".recent-card")].map((c) => c.dataset.matchId)`);
    const badges = () =>
      script(`return Object.fromEntries([...document.querySelectorAll(".recent-card")].map((c) =>
        [c.dataset.matchId, c.querySelector(".match-status")?.textContent ?? ""]))`);
    const route = () => script(`return document.querySelector("[data-route]")?.dataset.route ?? ""`);
    const discoveries = () => sessionLog().split("\n").filter((line) => line.includes("history-discovery:")).length;

    await waitFor("the signed-out home page", () => script(`return !!document.querySelector(".home-page--signed-out")`), 30000);
    await signIn({ driver, backend }, LOCAL);
    await waitFor("six cards", async () => (await cards()).length === 6, 20000).catch(() => {});
    check("six cards, newest first, the unavailable one left out",
      JSON.stringify(await cards()) === JSON.stringify(LISTED.map((r) => r.matchId)), JSON.stringify(await cards()));
    const figures = await script(`return [...document.querySelectorAll(".home-stat__figure")].map((f) => f.textContent)`);
    check("the stats row has three figures", figures.length === 3 && figures.every((f) => f !== "—"), JSON.stringify(figures));
    const shortcut = await script(`return document.querySelector('.hotkey-hints__row[data-action="${REBOUND.action}"] kbd')?.textContent`);
    check("the rebound shortcut is shown", shortcut === REBOUND.accel, String(shortcut));

    // The start's repair sweep finds the unfinished matches nowhere and
    // marks them to be opened in the game; the badges follow app.db.
    const unfinished = [RECORDS.played.matchId, RECORDS.queued.matchId];
    await waitFor("the sweep to mark the unfinished", () =>
      unfinished.every((id) => storedRecord(dataDir, id)?.needsHistoryOpen === true), 60000).catch(() => {});
    const wanted = () => Object.fromEntries(LISTED.map((r) => [r.matchId, expectedBadge(storedRecord(dataDir, r.matchId))]));
    await waitFor("the badges to follow app.db", async () => JSON.stringify(await badges()) === JSON.stringify(wanted()), 20000)
      .catch(() => {});
    check("the badges follow app.db", JSON.stringify(await badges()) === JSON.stringify(wanted()),
      `${JSON.stringify(await badges())} vs ${JSON.stringify(wanted())}`);
    check("the unfinished read Open in game history",
      unfinished.every((id) => wanted()[id] === "Open in game history"), JSON.stringify(wanted()));
    check("one batch-profiles and one batch-aggregates request",
      backend.count("/profile/batch-profiles") === 1 && backend.count("/profile/aggregate-stats/batch-aggregate-stats") === 1,
      `${backend.count("/profile/batch-profiles")} / ${backend.count("/profile/aggregate-stats/batch-aggregate-stats")}`);
    const name = await script(`return document.querySelector(".home-greeting__name")?.textContent`);
    check("the greeting names the player", name === LOCAL.name, String(name));
    await shot("e2e-home-signed-in");

    // The fake game attaches while the page is up. The hideout is no match,
    // so the page stays; its scan of the game's history runs once.
    await script(`window.__homeNotReloaded = true`);
    const running = await game.start("hideout");
    check("the fake game's registry names the signed-in account", running.account === LOCAL.accountId, String(running.account));
    await waitFor("a history discovery", () => discoveries() >= 1, 60000).catch(() => {});
    check("the game's hideout leaves the page where it is", (await route()) === "/", await route());
    await new Promise((r) => setTimeout(r, 4000));
    check("the attach made exactly one history discovery", discoveries() === 1,
      `${discoveries()}\n${sessionLog().split("\n").filter((l) => /history|scan/.test(l)).slice(-12).join("\n")}`);

    // Capture: the engine runs with the software encoder only, so turning
    // auto capture on warns.
    const started = await invokeInPage(driver, "capture_start");
    check("capture_start through the bridge", started.ok, JSON.stringify(started));
    await click(".home-switch--capture");
    await waitFor("highlights on in app.db", () => storedPreferences(dataDir)?.highlights?.enabled === true, 10000).catch(() => {});
    check("the capture switch writes highlights.enabled true", storedPreferences(dataDir)?.highlights?.enabled === true,
      JSON.stringify(storedPreferences(dataDir)?.highlights));
    await waitFor("the encoder warning", () => script(`return !!document.querySelector(".home-switch--capture.is-warning")`), 15000)
      .catch(() => {});
    const warning = await script(`return document.getElementById("home-encoder-warning")?.textContent ?? ""`);
    check("the switch warns of the x264 encoder", warning.includes("CPU (x264) encoder"), warning);
    await shot("e2e-home-encoder-warning");
    // Off again, so the match below records nothing.
    await click(".home-switch--capture");
    await waitFor("highlights off in app.db", () => storedPreferences(dataDir)?.highlights?.enabled === false, 10000).catch(() => {});
    check("a second click turns capture off", storedPreferences(dataDir)?.highlights?.enabled === false);
    await invokeInPage(driver, "capture_stop");

    // Discord presence: on sends an activity, off one clear.
    await click(".home-switch--discord");
    await waitFor("an activity at the fake Discord", () => discord.activities().some((a) => a !== null), 20000).catch(() => {});
    check("switching Discord on sends an activity", discord.activities().some((a) => a !== null),
      JSON.stringify(discord.frames()));
    check("the preference is stored", storedPreferences(dataDir)?.social?.discordRichPresence === true);
    const before = discord.activities().length;
    await click(".home-switch--discord");
    await waitFor("a clear at the fake Discord", () => discord.activities().slice(before).includes(null), 20000).catch(() => {});
    await new Promise((r) => setTimeout(r, 3000));
    const after = discord.activities().slice(before);
    check("switching it off sends one clear", after.length === 1 && after[0] === null, JSON.stringify(after));

    // Dismissing a card that is not available deletes its row.
    await click(`.recent-card[data-match-id="${RECORDS.played.matchId}"] .recent-card__dismiss`);
    await waitFor("the row deleted", () => storedRecord(dataDir, RECORDS.played.matchId) === null, 10000).catch(() => {});
    check("the dismissed match's row is gone", storedRecord(dataDir, RECORDS.played.matchId) === null);
    check("its card left the list", !(await cards()).includes(RECORDS.played.matchId));

    // A match in the fake game takes the frame to the current match; back
    // home, the match's end brings the played record as a new card.
    const entered = await running.step("phase match");
    check("the scenario enters a match", entered.includes("match"), entered);
    await waitFor("a switch to the current match", async () => (await route()) === "/lobby", 10000).catch(() => {});
    check("the match takes the frame to the current match", (await route()) === "/lobby", await route());
    await click('[data-track-id="desktop.nav.tab.home"]');
    await waitFor("home again", async () => (await route()) === "/", 10000).catch(() => {});
    await waitFor("the cards again", async () => (await cards()).length === 5, 20000).catch(() => {});
    const ended = await running.step("phase post-game");
    check("the scenario ends the match", ended.includes("post-game"), ended);
    const matchId = ended.match(/match (\d+)/)?.[1] ?? "";
    await waitFor("the new card", async () => (await cards()).includes(matchId), 60000).catch(() => {});
    check("the played match shows as a new card", (await cards())[0] === matchId, `${matchId} in ${JSON.stringify(await cards())}`);
    check("without a reload", (await script(`return window.__homeNotReloaded === true`)) === true);
    check("the new record is the account's", String(storedRecord(dataDir, matchId)?.localPlayerAccountId) === LOCAL.accountId,
      JSON.stringify(storedRecord(dataDir, matchId)));
    await shot("e2e-home-after-match");

    // The copy writes inside the click: the id reaches the X clipboard.
    const copyId = RECORDS.available.matchId;
    await click(`.recent-card[data-match-id="${copyId}"] .recent-card__copy`);
    await waitFor("Copied!", () => script(`return document.querySelector('.recent-card[data-match-id="${copyId}"] .recent-card__copy')?.textContent === "Copied!"`), 5000)
      .catch(() => {});
    let copied = "";
    await waitFor("the id on the clipboard", () => (copied = clipboard()) === copyId, 5000).catch(() => {});
    check("a copied id is on the X clipboard", copied === copyId, JSON.stringify(copied));
    check("the copy did not open the match", !(await script(`return !!document.querySelector(".scoreboard")`)));

    // Signed out: the features and the sign-in.
    await invokeInPage(driver, "auth_logout");
    await waitFor("the signed-out page", () => script(`return !!document.querySelector(".home-page--signed-out")`), 15000)
      .catch(() => {});
    check("after auth_logout the signed-out page shows", await script(`return !!document.querySelector(".home-page--signed-out")`));
    await shot("e2e-home-signed-out");
    check("the attach still made one history discovery", discoveries() === 1, String(discoveries()));
    check("no js problems", jsProblems().length === 0, jsProblems().join("\n"));
  },
  // The match below opens the current match page, which scouts its players.
  { backend: lobbyRoutes(), dataDir: homeSeed() },
);
