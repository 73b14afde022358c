// e2e-timeout: 240
// The match-ingestion page in the real program, signed in, over 185 rows
// of the account's in-game history (twelve pages of 16): opening it syncs
// the account's ids with the fake backend and counts every status as
// seeded; Needs Action walks the copy-and-paste queue and Copy Next ID puts
// the newest waiting id on the X clipboard; Check All Matches runs the real
// check against the fake backend and public service while its progress
// counts up; a card marked as having no data in the game is stored so and
// the counts follow; page 7 shows the seventh page; the guide opens and
// closes on Escape.
//   node ingest.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { createRequire } from "node:module";
import path from "node:path";

import { E2E_ACCOUNT, runSession, signIn, waitFor } from "./harness.mjs";
import { BACKEND_ROUTES, CATALOG, clipboard, storedRecord } from "./home_seed.mjs";
import { matchRow } from "./seed.mjs";

const ACCOUNT = E2E_ACCOUNT.accountId;
const ROWS = 185;
const HOUR = 3600 * 1000;
const now = Date.now();
// Row i is the i-th newest match of the game's history.
const idOf = (i) => String(40100200 - i);

const WAITING = [2, 5, 9, 20, 40, 60];
const UNAVAILABLE = [3, 30, 100, 150];
// Not ingested, but the public service lists them: the check finds them.
const COMMUNITY = [1, 4, 6];
const isAvailable = (i) => i >= 10 && i % 2 === 0 && !WAITING.includes(i) && !UNAVAILABLE.includes(i);
const AVAILABLE = Array.from({ length: ROWS }, (_, i) => i).filter(isAvailable);
const NOT_INGESTED = Array.from({ length: ROWS }, (_, i) => i).filter(
  (i) => !isAvailable(i) && !WAITING.includes(i) && !UNAVAILABLE.includes(i),
);

function historyRow(i) {
  const brawl = i % 10 === 7;
  return {
    match_id: idOf(i), account_id: ACCOUNT, hero_id: (i % 6) + 1, match_result: i % 2 === 0 ? 1 : 0, player_team: 0,
    match_mode: i % 10 === 3 ? 4 : 1, game_mode: brawl ? 4 : 1, start_time: Math.floor((now - i * HOUR) / 1000),
    duration_s: 1500 + i, kills: i % 9, deaths: i % 5, assists: i % 11, net_worth: 12000 + i * 37,
    brawl_score_team0: brawl ? 3 : null, brawl_score_team1: brawl ? 1 : null, brawl_avg_round_s: brawl ? 154 : null,
    outcome: i % 2 === 0 ? 1 : 2, low_pri: 0, source: "in_game_history", first_seen_at: Math.floor(now / 1000),
  };
}

const record = (i, status, more = {}) =>
  matchRow({ matchId: idOf(i), status, storedAt: now - i * HOUR, playedAt: now - i * HOUR, localPlayerAccountId: ACCOUNT,
    gameMode: 1, matchMode: 1, ...more });

const finishedMatch = (i) => ({
  match_id: Number(idOf(i)), matchDurationSeconds: 1800, amberHandWon: true,
  players: [{ account_id: Number(ACCOUNT), team: 0, hero_id: 3, kills: 4, deaths: 1, assists: 7, total_souls: 25000 }],
});
const slowly = (value, ms) => () => new Promise((resolve) => setTimeout(() => resolve(value), ms));

const backend = {
  ...BACKEND_ROUTES,
  [`/rarivuzaz/match-ids/${ACCOUNT}`]: { matchIds: AVAILABLE.map((i) => Number(idOf(i))), truncated: false },
  "/v1/matches/metadata": COMMUNITY.map((i) => ({ match_id: Number(idOf(i)) })),
  ...Object.fromEntries(COMMUNITY.flatMap((i) => [
    [`/match/${idOf(i)}/populate`, slowly({ ok: true }, 1500)],
    [`/match/${idOf(i)}`, finishedMatch(i)],
  ])),
};

await runSession(
  async ({ driver, check, dataDir, backend: fake, shot, jsProblems }) => {
    const { By, Key } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const click = async (selector) => (await driver.findElement(By.css(selector))).click();
    const clickText = async (selector, wanted) => {
      for (const element of await driver.findElements(By.css(selector)))
        if ((await driver.executeScript("return arguments[0].textContent", element)).trim() === wanted) return element.click();
      throw new Error(`no ${selector} reading ${wanted}`);
    };
    const counts = () => script(`return Object.fromEntries([...document.querySelectorAll(".ingest-box")].map((box) =>
      [box.dataset.status, Number(box.querySelector(".ingest-box__count").textContent)]))`);
    const gridIds = () => script(`return [...document.querySelectorAll(".ingest-history__grid .ingest-card--normal")]
      .map((card) => card.dataset.matchId)`);
    const text = (selector) => script(`return document.querySelector(arguments[0])?.textContent ?? ""`, selector);
    const seeded = {
      available: AVAILABLE.length, not_ingested: NOT_INGESTED.length, waiting: WAITING.length, ingesting: 0,
      unavailable: UNAVAILABLE.length,
    };
    const sorted = (value) =>
      value && typeof value === "object" && !Array.isArray(value)
        ? Object.fromEntries(Object.keys(value).sort().map((key) => [key, value[key]]))
        : value;
    const same = (a, b) => JSON.stringify(sorted(a)) === JSON.stringify(sorted(b));
    // The counts once a second has passed without a change.
    const settledCounts = async () => {
      let last = await counts();
      await waitFor("the counts to settle", async () => {
        await new Promise((r) => setTimeout(r, 1000));
        const next = await counts();
        const stable = same(next, last);
        last = next;
        return stable;
      }, 15000).catch(() => {});
      return last;
    };

    await signIn({ driver, backend: fake });
    await click('.account-section__button[aria-label="Match Ingestion"]');
    await waitFor("the ingestion page", () => script(`return !!document.querySelector('[data-route="/ingest"]')`), 15000);

    // Opening the page syncs the account's ids; the counts are the seed's.
    await waitFor("the backend-ids request", () => fake.count(`/rarivuzaz/match-ids/${ACCOUNT}`) > 0, 20000).catch(() => {});
    check("opening the page asks the backend for the account's ids", fake.count(`/rarivuzaz/match-ids/${ACCOUNT}`) > 0,
      JSON.stringify(fake.requests().map((r) => r.path).slice(-20)));
    await waitFor("the seeded counts", async () => same(await counts(), seeded), 30000).catch(() => {});
    check("the five counts match the seed", same(await counts(), seeded), `${JSON.stringify(await counts())} vs ${JSON.stringify(seeded)}`);
    check("the grid shows the newest page of 16", same(await gridIds(), Array.from({ length: 16 }, (_, i) => idOf(i))),
      JSON.stringify(await gridIds()));
    check("the header names the in-game page", (await text(".ingest-history__label")) === "In-game page 1 of 12",
      await text(".ingest-history__label"));
    check("the history reads as loaded", (await text(".ingest-identity__history")).startsWith("In Game History: Loaded"),
      await text(".ingest-identity__history"));
    await shot("e2e-ingest-overview");

    // Needs Action: only the waiting matches, the columns and the copy block.
    await click('.ingest-box[data-status="waiting"]');
    const waitingIds = WAITING.map(idOf);
    await waitFor("the waiting cards", async () => same(await gridIds(), waitingIds), 15000).catch(() => {});
    check("Needs Action shows the waiting cards", same(await gridIds(), waitingIds), JSON.stringify(await gridIds()));
    check("the copy block is shown", (await text(".ingest-block--copy")).includes("Copy Next ID"), await text(".ingest-decision"));
    check("Next shows the newest waiting match",
      (await script(`return document.querySelectorAll(".ingest-columns__column")[1]?.querySelector(".ingest-card")?.dataset.matchId`)) === idOf(2));
    await click(".ingest-block--copy .variant-primary");
    await waitFor("the copied column", () =>
      script(`return document.querySelectorAll(".ingest-columns__column")[0]?.querySelector(".ingest-card")?.dataset.matchId === arguments[0]`, idOf(2)),
    10000).catch(() => {});
    check("the copied match moves to the Copied column",
      (await script(`return document.querySelectorAll(".ingest-columns__column")[0]?.querySelector(".ingest-card")?.dataset.matchId`)) === idOf(2));
    // The clipboard holds the text once the command has answered it.
    let copied = "";
    await waitFor("the id on the clipboard", () => {
      try {
        copied = clipboard();
      } catch {}
      return copied === idOf(2);
    }, 10000).catch(() => {});
    check("Copy Next ID puts the newest waiting id on the X clipboard", copied === idOf(2), JSON.stringify(copied));
    check("the copied match is queued now", (await counts()).ingesting === 1 && (await counts()).waiting === WAITING.length - 1,
      JSON.stringify(await counts()));
    await shot("e2e-ingest-needs-action");

    // Check All Matches over the not-ingested matches.
    await click('.ingest-box[data-status="not_ingested"]');
    await waitFor("the check block", async () => (await text(".ingest-block--check")).includes("Check All Matches"), 10000).catch(() => {});
    check("Not Ingested offers the check",
      (await text(".ingest-block--check")).startsWith(`${NOT_INGESTED.length} matches not found on Quillmarsh.`),
      await text(".ingest-block--check"));
    await clickText(".ingest-block--check button", "Check All Matches");
    const seen = new Set();
    const total = NOT_INGESTED.length;
    await waitFor("the check's end", async () => {
      const label = await text(".ingest-block--check .ingest-progress__label");
      if (label) seen.add(label);
      return label === `${total} / ${total} checked` && (await text(".ingest-block--check button")) === "Check Again";
    }, 60000).catch(() => {});
    // The start's own reply counts nothing yet ("0 / 0 checked") until the
    // check's thread publishes its first status.
    const during = [...seen].filter((label) => /^\d+ \/ \d+ checked$/.test(label) &&
      label !== `${total} / ${total} checked` && label !== "0 / 0 checked");
    check("the progress counts up while the check runs", during.length > 0 && during.every((l) => l.endsWith(` / ${total} checked`)),
      JSON.stringify([...seen]));
    check("the check ends with every match checked", seen.has(`${total} / ${total} checked`), JSON.stringify([...seen]));
    const verdict = await text(".ingest-check__verdict");
    check("the verdict counts the found and the rest",
      verdict === `${COMMUNITY.length} found (${COMMUNITY.length} on Quillmarsh), ${total - COMMUNITY.length} need action`, verdict);
    check("each found match was populated", COMMUNITY.every((i) => fake.count(`/match/${idOf(i)}/populate`) === 1),
      JSON.stringify(COMMUNITY.map((i) => fake.count(`/match/${idOf(i)}/populate`))));
    await shot("e2e-ingest-check");

    // Back to all matches: a waiting card marked as having no data in game.
    await click('.ingest-box[data-status="not_ingested"]');
    const target = idOf(5);
    await waitFor("the newest page", async () => (await gridIds()).includes(target), 10000).catch(() => {});
    const before = await settledCounts();
    await click(`.ingest-history__grid .ingest-card[data-match-id="${target}"]`);
    await waitFor("the selected card's actions", async () => (await text(".ingest-actions")).includes("No data in game"), 10000)
      .catch(() => {});
    await shot("e2e-ingest-selected");
    await clickText(".ingest-actions button", "No data in game");
    await waitFor("the stored status", () => storedRecord(dataDir, target)?.status === "unavailable", 10000).catch(() => {});
    check("No data in game stores the match as unavailable", storedRecord(dataDir, target)?.status === "unavailable",
      JSON.stringify(storedRecord(dataDir, target)));
    const after = { ...before, waiting: before.waiting - 1, unavailable: before.unavailable + 1 };
    await waitFor("the counts to follow", async () => same(await counts(), after), 10000).catch(() => {});
    check("its match_status refreshes the counts", same(await counts(), after), `${JSON.stringify(await counts())} vs ${JSON.stringify(after)}`);

    // Page 7 through the page box.
    await click(`.ingest-history__grid .ingest-card[data-match-id="${target}"]`);
    const box = await driver.findElement(By.css(".page-navigator__input"));
    await box.sendKeys("7", Key.ENTER);
    const seventh = Array.from({ length: 16 }, (_, k) => idOf(96 + k));
    await waitFor("the seventh page", async () => same(await gridIds(), seventh), 10000).catch(() => {});
    check("page 7 shows the seventh page's cards", same(await gridIds(), seventh), JSON.stringify(await gridIds()));
    const buttons = await script(`return [...document.querySelectorAll(".page-navigator__page, .page-navigator__gap")].map((b) => b.textContent)`);
    check("the navigator reads 1 ... 6 7 8 ... 12", same(buttons, ["1", "...", "6", "7", "8", "...", "12"]), JSON.stringify(buttons));
    await shot("e2e-ingest-page-7");

    // The guide: opened by Help, closed by Escape.
    await click(".ingest-help");
    await waitFor("the guide", () => script(`return !!document.querySelector(".ingestion-guide")`), 5000).catch(() => {});
    check("Help opens the guide", (await text(".ingestion-guide__title")) === "Match Ingestion Guide");
    check("the guide's first section is open", (await text(".ingestion-guide__body")).includes("Set your match filter to All Matches"));
    await shot("e2e-ingest-guide");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor("the guide to close", () => script(`return !document.querySelector(".ingestion-guide")`), 5000).catch(() => {});
    check("Escape closes the guide", await script(`return !document.querySelector(".ingestion-guide")`));

    check("no js problems", jsProblems().length === 0, jsProblems().join("\n"));
  },
  {
    backend,
    dataDir: {
      history: Array.from({ length: ROWS }, (_, i) => historyRow(i)),
      matches: [
        ...WAITING.map((i) => record(i, "played", { needsHistoryOpen: true })),
        ...UNAVAILABLE.map((i) => record(i, "unavailable")),
      ],
      settings: { catalog: CATALOG, [`history_total_${ACCOUNT}`]: ROWS, [`history_complete_${ACCOUNT}`]: 1 },
    },
  },
);
