// e2e-timeout: 420
// Everything comes back by itself. Signed in once while the services
// answer, the program starts again on a new data folder (the sign-in token
// still in the keyring) with every service down: the backend, and the
// match-data and game-assets services beside it, and the party service.
// On the party finder, with the quests panel open, the services return:
// within a minute and without a page change the stored token signs in,
// the quests are the account's own, the player's rank and the parties
// show, the rank list is read, and no red line is left in the frame.
// Then an application is sent while the party service is away again: the
// dialog says it was not sent and keeps it, the list left on screen says
// it is not up to date and disables Apply, and Retry sends it once the
// service is back.
//   node recovery.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { readdirSync, rmSync } from "node:fs";
import path from "node:path";

import { E2E_ACCOUNT, runSession, seedDataFolder, signIn, waitFor } from "./harness.mjs";

const RECOVERY_BUDGET_MS = 60000;
const HOUR = 3600000;
const now = Date.now();

const HEROES = [
  { id: 1, name: "Infernus", class_name: "hero_inferno", images: {}, player_selectable: true },
  { id: 2, name: "Seven", class_name: "hero_gigawatt", images: {}, player_selectable: true },
  { id: 6, name: "Abrams", class_name: "hero_atlas", images: {}, player_selectable: true },
  { id: 15, name: "Bebop", class_name: "hero_bebop", images: {}, player_selectable: true },
];

const QUESTS = {
  generatedAt: now,
  dailyKey: "d",
  weeklyKey: "w",
  dailyResetAt: now + 5 * HOUR,
  weeklyResetAt: now + 50 * HOUR,
  claimable: 0,
  activeCount: 1,
  essenceBalance: 1200,
  claimError: null,
  quests: [{ questId: "e2e-weekly", period: "weekly", kind: "standard", title: "The account's own quest", status: "active",
    essence: 120, progress: 12, target: 30 }],
};

const party = (partyId) => ({
  partyId, region: "na_east", queueType: "CHILL", slotsNeeded: 2, slotsFilled: 0, rankMin: null, rankMax: null,
  heroes: [{ heroId: 1, priority: "HIGHEST" }], ownerName: `Host ${partyId}`, ownerRankNumber: 54, acceptedMembers: [], status: "OPEN",
});
const PARTIES = [party("p-1"), party("p-2")];

const SCRIPTS = {
  "/ws/lfg": {
    FETCH_PARTIES: (frame) => ({ type: "PARTIES_LIST", parties: PARTIES, totalCount: PARTIES.length, page: frame.page }),
    GET_MY_PARTY: { type: "MY_PARTY", party: null },
    APPLY_TO_PARTY: (frame) => ({ type: "APPLICATION_SUBMITTED", partyId: frame.partyId, applicationId: "own-1" }),
  },
};

await runSession(
  async ({ driver: first, check, backend, party: fake, dataDir, restart, shot }) => {
    let driver = first;
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const text = (selector) => script(`return document.querySelector(arguments[0])?.textContent ?? null`, selector);
    const count = (selector) => script(`return document.querySelectorAll(arguments[0]).length`, selector);
    const click = (selector) => script(`document.querySelector(arguments[0]).click()`, selector);
    const clickText = (selector, label) =>
      script(`const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]);
        if (!el) throw new Error("no " + arguments[0] + " reading " + arguments[1]); el.click();`, selector, label);
    const noticeLines = () => script(`return [...document.querySelectorAll(".connection-notice__line")].map((l) => l.dataset.service)`);
    const route = () => script(`return document.querySelector("[data-route]")?.dataset.route ?? ""`);

    await waitFor("the signed-out home page", () => script(`return !!document.querySelector(".home-page--signed-out")`), 30000);
    await signIn({ driver, backend });

    // The next start: a new data folder, the token still in the keyring,
    // and nothing to talk to.
    driver = await restart(async () => {
      await backend.pause();
      await fake.pause();
      const folder = path.join(dataDir, "quillmarsh-companion");
      for (const name of readdirSync(folder)) if (name.startsWith("app.db")) rmSync(path.join(folder, name), { force: true });
      seedDataFolder(dataDir, {}, path.dirname(path.resolve(process.argv[3])));
    });
    await waitFor("the frame's line for the backend", async () => (await noticeLines()).includes("backend"), 30000).catch(() => {});
    check("the frame says the backend cannot be reached", (await noticeLines()).includes("backend"), JSON.stringify(await noticeLines()));
    check("the new folder is not signed in yet", (await count(".account-section__name")) === 0, String(await text(".account-section")));

    await click(`[data-track-id="desktop.nav.tab.lfg"]`);
    await waitFor("the party finder", async () => (await route()) === "/lfg", 10000);
    await click(".account-section__quests");
    await waitFor("the built-in quests", async () => (await count(".quests-panel .quests-built-in")) > 0, 15000).catch(() => {});
    check("the quests panel shows the built-in set meanwhile", (await count(".quests-panel .quests-built-in")) > 0,
      String(await text(".quests-panel")));
    await shot("e2e-recovery-down");

    // Everything returns; nothing on the page is touched.
    const ranksBefore = backend.count("/v1/assets/ranks");
    await backend.resume();
    await fake.resume();
    const back = Date.now();
    const state = () => script(`return {
      name: document.querySelector(".account-section__name")?.textContent ?? null,
      lines: [...document.querySelectorAll(".connection-notice__line")].map((l) => l.dataset.service),
      builtIn: !!document.querySelector(".quests-panel .quests-built-in"),
      quest: document.querySelector(".quests-panel")?.textContent.includes("The account's own quest") ?? false,
      rank: document.querySelector(".lfg-identity__rank")?.textContent ?? null,
      parties: document.querySelectorAll(".lfg-card").length,
      route: document.querySelector("[data-route]")?.dataset.route ?? "" }`);
    const recovered = (s) => s.name === E2E_ACCOUNT.name && s.lines.length === 0 && !s.builtIn && s.quest &&
      s.rank !== null && s.rank !== "Rank not available" && s.rank !== "Unranked" && s.parties === PARTIES.length;
    let last = null;
    await waitFor("everything back", async () => recovered((last = await state())), RECOVERY_BUDGET_MS + 5000).catch(() => {});
    const took = Date.now() - back;
    check(`everything is back within a minute, without a page change (${took} ms)`,
      recovered(last) && took <= RECOVERY_BUDGET_MS && last.route === "/lfg", JSON.stringify(last));
    check("the stored token signed in", last.name === E2E_ACCOUNT.name, String(last.name));
    check("no red line is left", last.lines.length === 0, JSON.stringify(last.lines));
    check("the quests are the account's own", !last.builtIn && last.quest, JSON.stringify(last));
    check("the party finder shows the player's rank", last.rank !== null && last.rank !== "Rank not available", String(last.rank));
    check("the rank list was read again", backend.count("/v1/assets/ranks") > ranksBefore,
      `${ranksBefore} -> ${backend.count("/v1/assets/ranks")}`);
    await shot("e2e-recovery-back");
    await script(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))`);
    await script(`window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))`);
    await waitFor("the quests panel closed", async () => (await count(".quests-panel")) === 0, 5000).catch(() => {});

    // An application while the party service is away: kept, never dropped.
    await click(`[data-party-id="p-2"] .lfg-card__action button`);
    await waitFor("the apply dialog", async () => (await count(".lfg-apply")) > 0, 5000);
    for (const hero of ["Abrams", "Bebop", "Seven"]) await click(`.lfg-apply .hero-tile[title="${hero}"]`);
    await fake.pause();
    await waitFor("the list marked stale", async () => (await count(".lfg-stale")) > 0, 15000).catch(() => {});
    check("the list left on screen says it is not up to date", (await count(".lfg-stale")) > 0, String(await text(".lfg-parties")));
    check("Apply waits for the service", await script(`return [...document.querySelectorAll(".lfg-card__action button")].every((b) => b.disabled)`));
    await clickText(".lfg-apply button", "Send Application");
    await waitFor("the dialog's not sent", async () => (await count(".lfg-apply__not-sent")) > 0, 5000).catch(() => {});
    check("the dialog says the application was not sent and stays open",
      (await count(".lfg-apply__not-sent")) > 0 && /^Not sent/.test((await text(".lfg-apply__not-sent")) ?? ""),
      String(await text(".lfg-apply")));
    check("the panel keeps it with Retry", (await text(".lfg-unsent__item"))?.includes("not sent") === true, String(await text(".lfg-unsent")));
    await shot("e2e-recovery-not-sent");
    const appliesBefore = fake.frames("/ws/lfg", "APPLY_TO_PARTY").length;
    await fake.resume();
    await waitFor("the party service back", async () => (await count(".lfg-stale")) === 0, 40000).catch(() => {});
    await clickText(".lfg-apply button", "Retry");
    await waitFor("APPLY_TO_PARTY at the service", () => fake.frames("/ws/lfg", "APPLY_TO_PARTY").length > appliesBefore, 10000)
      .catch(() => {});
    const applies = fake.frames("/ws/lfg", "APPLY_TO_PARTY").slice(appliesBefore);
    check("Retry sends the kept application once the service is back",
      applies.length === 1 && applies[0].message.partyId === "p-2" &&
        JSON.stringify(applies[0].message.heroes?.map((h) => h.heroId)) === "[6,15,2]", JSON.stringify(applies.map((a) => a.text)));
    await waitFor("the kept message gone", async () => (await count(".lfg-unsent__item")) === 0, 5000).catch(() => {});
    check("the kept message goes once sent", (await count(".lfg-unsent__item")) === 0);
  },
  {
    party: SCRIPTS,
    backend: {
      "/info/items-full": [],
      "/info/heroes-full": HEROES,
      [`/quests/${E2E_ACCOUNT.accountId}`]: QUESTS,
      [`/profile/steam-profile-with-rank/${E2E_ACCOUNT.accountId}`]: { name: E2E_ACCOUNT.name, valveRankNumber: 45, estimatedRankNumber: 44 },
      [`/profile/aggregate-stats/${E2E_ACCOUNT.accountId}`]: { winRate: 52, totalMatches: 120 },
      "/v1/assets/ranks": [{ tier: 1, name: "Initiate", images: {} }],
    },
  },
);
