// e2e-timeout: 240
// The scoreboard pop-out in the real program, over the home page's seeded
// records: an available card opens at once and turns into the full
// scoreboard when the backend's match arrives; the rank mode switch
// re-renders the badges and is stored; the id copy reaches the X
// clipboard; Escape closes. A queued card runs the real ingest: the public
// match-data service hands over the metadata (only from the click on), the
// upload reaches the backend, whose answer is the finished match, the
// record turns available and the pop-out shows the full scoreboard
// without another click.
//   node scoreboard.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { createRequire } from "node:module";
import path from "node:path";

import { runSession, signIn, waitFor } from "./harness.mjs";
import {
  BACKEND_ROUTES,
  backendMatchFor,
  clipboard,
  homeSeed,
  LOCAL,
  publicMetadataFor,
  RECORDS,
  storedPreferences,
  storedRecord,
} from "./home_seed.mjs";

const AVAILABLE = RECORDS.available.matchId;
const QUEUED = RECORDS.queued.matchId;
const NOT_FOUND = { status: 404, body: { error: "not found" } };
const later = (ms, value) => new Promise((resolve) => setTimeout(() => resolve(value), ms));

await runSession(
  async ({ driver, check, dataDir, backend, shot, jsProblems }) => {
    const { By, Key } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const click = async (selector) => (await driver.findElement(By.css(selector))).click();
    const popout = () =>
      script(`const s = document.querySelector(".scoreboard");
        return s ? { id: s.dataset.matchId, ingested: s.classList.contains("scoreboard--ingested"),
          state: s.querySelector(".scoreboard__state")?.textContent, loading: !!s.querySelector(".scoreboard__loading"),
          rows: s.querySelectorAll("tbody tr[data-account-id]").length,
          grades: [...s.querySelectorAll("tbody .mvp-grade")].map((g) => g.textContent),
          placements: [...s.querySelectorAll(".scoreboard__placement")].map((p) => p.textContent) } : null`);
    const badgeRanks = () => script(`return [...document.querySelectorAll(".scoreboard tbody .rank-badge")].map((b) => b.dataset.rank)`);

    await waitFor("the signed-out home page", () => script(`return !!document.querySelector(".home-page--signed-out")`), 30000);
    await signIn({ driver, backend }, LOCAL);
    await waitFor("the cards", () => script(`return document.querySelectorAll(".recent-card").length === 6`), 20000);

    // An available card: the pop-out opens at once with the card's data
    // while the backend's match is on its way.
    const document = backendMatchFor(AVAILABLE);
    backend.route(`/match/${AVAILABLE}`, () => later(2500, document));
    await click(`.recent-card[data-match-id="${AVAILABLE}"]`);
    const first = await popout();
    check("the pop-out opens at once with the card's data",
      first?.id === AVAILABLE && !first.ingested && first.loading && first.rows === 1, JSON.stringify(first));
    const cardBadge = await script(`return document.querySelector('.recent-card[data-match-id="${AVAILABLE}"] .match-status')?.textContent`);
    check("the card reads Loading...", cardBadge === "Loading...", String(cardBadge));
    await waitFor("the full scoreboard", async () => (await popout())?.ingested === true, 20000).catch(() => {});
    const full = await popout();
    check("the backend's match switches it to the full scoreboard: twelve rows, Ingested",
      full?.ingested && full.rows === 12 && full.state === "Ingested" && !full.loading, JSON.stringify(full));
    check("each row has an MVP grade and a placement",
      full?.grades.length === 12 && full.grades.every((g) => g !== "?") && full.placements.includes("#1") && full.placements.includes("#12"),
      JSON.stringify(full));
    await shot("e2e-scoreboard-ingested");

    // The rank mode: PP ranks re-render every badge and are stored.
    const valve = await badgeRanks();
    await click(`.scoreboard .rank-mode-toggle__button[title="Show PP ranks"]`);
    const ppRanks = document.players.map((p) => String(p.steamProfile.estimatedRankNumber)).sort();
    await waitFor("the PP badges", async () => JSON.stringify([...(await badgeRanks())].sort()) === JSON.stringify(ppRanks), 5000)
      .catch(() => {});
    check("PP rank re-renders the badges", JSON.stringify([...(await badgeRanks())].sort()) === JSON.stringify(ppRanks),
      `${JSON.stringify(valve)} → ${JSON.stringify(await badgeRanks())}`);
    await waitFor("the stored mode", () => storedPreferences(dataDir)?.general?.rankDisplay === "pp", 10000).catch(() => {});
    check("general.rankDisplay is pp in app.db", storedPreferences(dataDir)?.general?.rankDisplay === "pp",
      JSON.stringify(storedPreferences(dataDir)?.general));

    // The match id on the clipboard, then Escape closes.
    await click(`.scoreboard__copy`);
    await waitFor("Match ID Copied", () => script(`return document.querySelector(".scoreboard__copy")?.textContent === "Match ID Copied"`), 5000)
      .catch(() => {});
    check("the copy button reads Match ID Copied",
      (await script(`return document.querySelector(".scoreboard__copy")?.textContent`)) === "Match ID Copied");
    let copied = "";
    await waitFor("the id on the clipboard", () => (copied = clipboard()) === AVAILABLE, 5000).catch(() => {});
    check("the match id is on the X clipboard", copied === AVAILABLE, JSON.stringify(copied));
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor("the pop-out to close", async () => (await popout()) === null, 5000).catch(() => {});
    check("Escape closes the pop-out", (await popout()) === null);
    const focused = await script(`return document.activeElement?.dataset?.matchId ?? ""`);
    check("the focus is back on the card", focused === AVAILABLE, focused);

    // A queued card runs the real ingest. The public match-data service
    // knows the match only from the click on, so the start's repair sweep
    // could not have ingested it first.
    let clicked = false;
    const finished = backendMatchFor(QUEUED);
    backend.route(`/v1/matches/${QUEUED}/metadata`, () => (clicked ? publicMetadataFor(QUEUED) : NOT_FOUND));
    backend.route("/match/metadata-ingest", () => finished);
    const uploaded = () => backend.requests("/match/metadata-ingest").some((r) => r.query.includes(QUEUED));
    backend.route(`/match/${QUEUED}`, () => (uploaded() ? finished : NOT_FOUND));
    check("the sweep had no metadata for the queued match", storedRecord(dataDir, QUEUED)?.status === "deadlock_ingested",
      JSON.stringify(storedRecord(dataDir, QUEUED)));
    clicked = true;
    await click(`.recent-card[data-match-id="${QUEUED}"]`);
    const queued = await popout();
    check("the queued card's pop-out opens at once, basic and Queued",
      queued?.id === QUEUED && !queued.ingested && queued.state === "Queued", JSON.stringify(queued));
    await shot("e2e-scoreboard-basic");
    await waitFor("the upload", uploaded, 30000).catch(() => {});
    const upload = backend.requests("/match/metadata-ingest").find((r) => r.query.includes(QUEUED));
    check("the metadata upload reached the backend", upload !== undefined && upload.bodyText.includes("match_info"),
      upload ? upload.bodyText.slice(0, 200) : "no upload");
    await waitFor("the record available", () => storedRecord(dataDir, QUEUED)?.status === "available", 20000).catch(() => {});
    check("the record turns available in app.db", storedRecord(dataDir, QUEUED)?.status === "available",
      JSON.stringify(storedRecord(dataDir, QUEUED)?.status));
    await waitFor("the full scoreboard without another click", async () => (await popout())?.ingested === true, 20000)
      .catch(() => {});
    const after = await popout();
    check("within the poll the pop-out shows the full scoreboard",
      after?.id === QUEUED && after.ingested && after.rows === 12, JSON.stringify(after));
    await shot("e2e-scoreboard-after-ingest");
    check("no js problems", jsProblems().length === 0, jsProblems().join("\n"));
  },
  { backend: BACKEND_ROUTES, dataDir: homeSeed() },
);
