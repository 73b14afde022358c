// The header's account section and the quests panel in the real program:
// a real browser sign-in against the fake backend, the quests it serves,
// a claim, sign-out, and the built-in catalogue over the stored matches.
//   node account.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import path from "node:path";

import { E2E_ACCOUNT, runSession, signIn, waitFor } from "./harness.mjs";

const HOUR = 3600000;
const now = Date.now();

function questDocument({ claimed = false } = {}) {
  return {
    generatedAt: now,
    dailyKey: "d",
    weeklyKey: "w",
    dailyResetAt: now + 5 * HOUR,
    weeklyResetAt: now + 50 * HOUR,
    claimable: claimed ? 0 : 1,
    activeCount: 4,
    essenceBalance: claimed ? 1250 : 1200,
    claimError: null,
    quests: [
      { questId: "e2e-daily", period: "daily", kind: "standard", title: "Win a match today", status: claimed ? "claimed" : "complete",
        essence: 50, progress: 1, target: 1 },
      { questId: "e2e-weekly", period: "weekly", kind: "standard", title: "Get 30 kills", status: "active", essence: 120,
        progress: 12, target: 30 },
      { questId: "e2e-hidden", period: "hidden", kind: "standard", hidden: true, revealed: false, status: "active", essence: 75,
        heat: "veryclose" },
      { questId: "e2e-tiered", period: "weekly", kind: "tiered", title: "Collect souls", status: "active", metric: "souls_total",
        progress: 30000, tiers: [{ threshold: 10000, essence: 20 }, { threshold: 50000, essence: 80 }], claimedTiers: 1,
        completedTiers: 1, claimableEssence: 0 },
    ],
  };
}

const MATCH_DATA = {
  matchId: "38120046", gameMode: 1, matchDuration: 1800, storedAt: now - 60000, playedAt: now - 60000, amberHandWon: true,
  summary: { heroId: 1, teamId: 2, kills: 9, deaths: 2, assists: 11, netWorth: 31000 },
};

const lookupToken = () => {
  try {
    return execFileSync("secret-tool", ["lookup", "service", "quillmarsh-rarivuzaz", "account", "appToken"], { encoding: "utf8" });
  } catch {
    return "";
  }
};

await runSession(
  async ({ driver, check, backend, emit, shot, jsProblems, opened }) => {
    const { Key } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    const text = (selector) =>
      driver.executeScript(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent).join("|")`, selector);
    const click = (selector) => driver.executeScript(`document.querySelector(arguments[0]).click()`, selector);
    const panelOpen = () => driver.executeScript(`return !!document.querySelector(".quests-panel")`);
    const marker = () => driver.executeScript(`return !!document.querySelector(".account-section__marker")`);

    backend.route(`/quests/${E2E_ACCOUNT.accountId}`, questDocument());
    backend.route(`/quests/${E2E_ACCOUNT.accountId}/claim`, { ...questDocument({ claimed: true }), credited: 50 });

    // A real sign-in through the loopback listener.
    const { link } = await signIn({ driver, backend });
    check("the sign-in page names the listener's port and a state",
      /\/auth\/steam\/login\?source=desktop&port=\d+&state=[0-9a-f]{64}$/.test(link), link);
    check("the header shows the backend's name", (await text(".account-section__name")) === E2E_ACCOUNT.name);
    const exchange = backend.requests("/auth/token/exchange")[0];
    check("the backend got the token to exchange", exchange && JSON.parse(exchange.body).token === "e2e", exchange?.body);
    const asked = await waitFor("the browser opener", () => opened().some((argv) => argv.includes(link)), 10000).catch(() => false);
    check("the system browser was asked to open the sign-in page", asked, JSON.stringify(opened()));
    check("the keyring holds the token", lookupToken().trim() === E2E_ACCOUNT.appToken);

    // The quests, signed in: the backend's document.
    await waitFor("the claimable marker", marker, 20000).catch(() => {});
    check("the trophy button marks a claimable quest", await marker());
    await click(".account-section__quests");
    await waitFor("the quests panel rows", async () => (await text(".quest-row")).includes("Win a match today"), 15000).catch(() => {});
    const rows = await text(".quests-section h3");
    check("the panel shows the daily, weekly and hidden sections", rows === "Daily|Weekly|Hidden", rows);
    const panel = await text(".quests-panel");
    for (const part of ["Win a match today", "Get 30 kills", "Hidden Quest", "So close…", "Collect souls", "12/30"])
      check(`the panel shows ${part}`, panel.includes(part), panel);
    // The balance in the page's local number format.
    const balance = () => text(".quests-balance").then((shown) => shown.replace(/\D/g, ""));
    check("the panel shows the balance", (await balance()) === "1200", await text(".quests-balance"));
    await shot("e2e-quests-signed-in");

    await click(`.quest-claim[aria-label="Claim 50 essence"]`);
    await waitFor("the claim at the backend", () => backend.count(`/quests/${E2E_ACCOUNT.accountId}/claim`) > 0, 15000).catch(() => {});
    const claim = backend.requests(`/quests/${E2E_ACCOUNT.accountId}/claim`)[0];
    check("the claim carries the quest id", claim && JSON.parse(claim.body).questId === "e2e-daily", claim?.body);
    await waitFor("the new balance", async () => (await balance()) === "1250", 15000).catch(() => {});
    check("the balance shows the backend's reply", (await balance()) === "1250", await text(".quests-balance"));
    check("the claimed row reads Claimed", (await text(`[data-quest-id="e2e-daily"]`)).includes("Claimed"));

    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor("the panel to close", async () => !(await panelOpen()), 5000).catch(() => {});
    check("Escape closes the panel", !(await panelOpen()));

    await emit("quests", { ...questDocument(), claimable: 2 });
    await waitFor("the marker back", marker, 10000).catch(() => {});
    await emit("quests", { ...questDocument({ claimed: true }), claimable: 0 });
    await waitFor("the marker to go", async () => !(await marker()), 10000).catch(() => {});
    check("a quests document with claimable 0 removes the marker", !(await marker()));

    // Sign-out.
    await click(`.account-section button[aria-label="Sign out"]`);
    await waitFor("the Sign In button again", async () => (await text(".steam-sign-in__button")).includes("Sign In"), 15000)
      .catch(() => {});
    check("sign-out returns to Sign In", (await text(".steam-sign-in__button")).includes("Sign In"));
    check("the keyring no longer holds the token", lookupToken().trim() === "");

    // Signed out: the built-in catalogue over the seeded matches.
    await click(".account-section__quests");
    await waitFor("the local quests", async () => {
      const sections = await text(".quests-section h3");
      return sections.includes("Daily") && !(await text(".quests-panel")).includes("Win a match today");
    }, 15000).catch(() => {});
    const local = await text(".quests-panel");
    check("signed out, the panel shows the built-in catalogue", !local.includes("Win a match today") &&
      (await driver.executeScript(`return document.querySelectorAll(".quest-row").length`)) >= 3, local);
    await shot("e2e-quests-signed-out");
    await driver.actions().sendKeys(Key.ESCAPE).perform();

    check("no js problems", jsProblems().length === 0, jsProblems().join("\n"));
  },
  {
    backend: { "/info/items-full": [], "/info/heroes-full": [] },
    dataDir: {
      settings: { preferences: { general: { ftueCompleted: true } } },
      matches: [{ match_id: MATCH_DATA.matchId, local_player_account_id: E2E_ACCOUNT.accountId, stored_at: MATCH_DATA.storedAt,
        status: "available", data: MATCH_DATA }],
    },
  },
);
