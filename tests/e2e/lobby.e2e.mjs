// e2e-timeout: 300
// The current match page in the real program, signed in as the fake game's
// local account over seeded records. In the hideout, alone: "Party &
// Friends" with the player's own form over the records and the explainer's
// sample row. The game then moves into a twelve-player match: the program's
// own "match_start" takes the frame from Home to the page, which scouts
// both teams through the backend's batch profiles, aggregates and hero
// records; a row opens the player's profile in the browser. Back in the
// hideout, a graded clip of the match stored in clips.db and announced by
// "clip_saved" shows among the top clips with its thumbnail over the
// local-media scheme.
//   node lobby.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

import { invokeInPage, runSession, signIn, waitFor } from "./harness.mjs";
import { homeSeed, LOCAL, RECORDS } from "./home_seed.mjs";
import { accountOf, lobbyRoutes, SEATS } from "./lobby_seed.mjs";

const MATCH_ID = "38414171";
const LISTED = Object.values(RECORDS).filter((r) => r.status !== "unavailable");

// Today's tiles as the records give them, whatever the hour of the run.
function expectedToday() {
  const midnight = new Date();
  midnight.setHours(0, 0, 0, 0);
  const today = LISTED.filter((r) => r.playedAt >= midnight.getTime());
  const result = (r) =>
    (r.summary.teamId === 2 || r.summary.teamId === 3) && typeof r.amberHandWon === "boolean"
      ? (r.summary.teamId === 2) === r.amberHandWon
      : null;
  const minutes = Math.floor(today.reduce((s, r) => s + r.matchDuration, 0) / 60);
  return [
    String(today.length),
    `${today.filter((r) => result(r) === true).length}-${today.filter((r) => result(r) === false).length}`,
    minutes >= 60 ? `${Math.floor(minutes / 60)}h ${minutes % 60}m` : `${minutes}m`,
  ];
}

await runSession(
  async ({ driver, check, dataDir, backend, game, emit, shot, jsProblems, opened }) => {
    const { By } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const click = async (selector) => (await driver.findElement(By.css(selector))).click();
    const route = () => script(`return document.querySelector("[data-route]")?.dataset.route ?? ""`);
    const texts = (selector) => script(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)`, selector);
    const tab = (id) => click(`[data-track-id="desktop.nav.tab.${id}"]`);

    await waitFor("the signed-out home page", () => script(`return !!document.querySelector(".home-page--signed-out")`), 30000);
    await signIn({ driver, backend }, LOCAL);

    // The hideout, alone: no match, so the frame stays home.
    const running = await game.start("hideout");
    await running.step("leave Lu");
    await running.step("mode normal unranked");
    await waitFor("the game's hideout in the live state", async () => {
      const live = await invokeInPage(driver, "get_live");
      return live.ok && live.value?.attached && live.value.players?.length === 1;
    }, 60000);
    check("the hideout leaves the frame home", (await route()) === "/", await route());
    await tab("lobby");
    await waitFor("the page alone in the hideout", () => script(`return !!document.querySelector(".lobby-explainer .player-tag")`), 20000)
      .catch(() => {});
    check("it reads Party & Friends", (await texts(".lobby-panel .panel__title")).join() === "Party & Friends",
      JSON.stringify(await texts(".lobby-panel .panel__title")));
    check("the explainer's sample row has its streak and tags",
      JSON.stringify(await texts(".lobby-explainer .player-tag__label")) ===
        JSON.stringify(["5W streak", "One-trick", "High KDA", "Sharpshooter"]),
      JSON.stringify(await texts(".lobby-explainer .player-tag__label")));
    await waitFor("the form over the records", async () => (await texts(".form-mode__record")).length === 3, 15000).catch(() => {});
    check("the form counts the seeded records per mode",
      JSON.stringify(await texts(".form-mode__record")) === JSON.stringify(["1W / 0L", "0W / 1L", "0W / 0L"]),
      JSON.stringify(await texts(".form-mode__record")));
    check("today's tiles follow the records", JSON.stringify(await texts(".today-tile__value")) === JSON.stringify(expectedToday()),
      `${JSON.stringify(await texts(".today-tile__value"))} vs ${JSON.stringify(expectedToday())}`);
    await waitFor("the player's own career line", async () => (await texts(".your-form .career-line__name")).includes(LOCAL.name), 15000)
      .catch(() => {});
    check("the form panel names the player from the backend", (await texts(".your-form .career-line__name")).includes(LOCAL.name),
      JSON.stringify(await texts(".your-form .career-line__name")));
    await shot("e2e-lobby-hideout");

    // Back home, the game moves into the match: the program raises
    // "match_start" and the frame follows it.
    await tab("home");
    await waitFor("home again", async () => (await route()) === "/", 10000);
    const batchesBefore = [backend.count("/profile/batch-profiles"), backend.count("/profile/aggregate-stats/batch-aggregate-stats")];
    await script(`window.__liveEvents = [];
      window.__QM__.listen("live_event", (event) => window.__liveEvents.push(event.kind));`);
    const entered = await running.step("phase match");
    check("the scenario's match loads its map first", entered.includes("the map loaded"), entered);
    await waitFor("the current match page", async () => (await route()) === "/lobby", 20000).catch(() => {});
    check("the match start takes the frame to the current match", (await route()) === "/lobby", await route());
    const kinds = await script(`return window.__liveEvents`);
    check("the program raised match_start", kinds.includes("match_start"), JSON.stringify(kinds));

    const live = (await invokeInPage(driver, "get_live")).value;
    const seated = (live?.players ?? []).filter((p) => p.slot >= 0);
    const withAccount = seated.filter((p) => /^\d+$/.test(p.steam_id ?? "") && p.steam_id !== "");
    await waitFor("every scouted row", async () =>
      (await script(`return document.querySelectorAll(".lobby-team .lobby-row .lobby-row__career .career-line__figures").length`)) ===
        withAccount.length, 20000).catch(() => {});
    check("both team sections under Current Match",
      (await texts(".lobby-panel .panel__title")).join() === "Current Match" &&
        (await script(`return document.querySelectorAll(".lobby-team").length`)) === 2);
    const rows = await script(`return document.querySelectorAll(".lobby-team .lobby-row").length`);
    check("one row a seated player", rows === seated.length, `${rows} rows, ${seated.length} seated`);
    const careers = await script(`return document.querySelectorAll(".lobby-team .lobby-row__career .career-line__figures").length`);
    check("a career line for every player with an account", careers === withAccount.length && careers >= 11,
      `${careers} of ${withAccount.length}`);
    const ann = `.lobby-row[data-steam-id="${live.players.find((p) => p.is_local).steam_id}"]`;
    check("the local player's row is marked and tagged",
      JSON.stringify(await texts(`${ann}.lobby-row--local .player-tag__label`)) ===
        JSON.stringify(["4W streak", "One-trick", "High KDA", "Sharpshooter"]),
      JSON.stringify(await texts(`${ann} .player-tag__label`)));
    check("a feeder is tagged", (await texts(".lobby-row .player-tag__label")).includes("High deaths"));
    const badges = await script(`return document.querySelectorAll(".lobby-team .lobby-row .dual-rank .rank-badge").length`);
    check("rank badges on the rows", badges >= 2 * 11, String(badges));
    const chances = await texts(".win-chance");
    check("the stronger side is favoured by win rate and PP",
      chances.length === 2 && chances[0].startsWith("Avg WR + PP win chance") && parseInt(chances[0].replace(/\D+/, ""), 10) > 50,
      JSON.stringify(chances));
    const others = withAccount.filter((p) => !p.is_local).map((p) => String(BigInt(p.steam_id) - 76561197960265728n));
    const lastBatch = backend.requests("/profile/batch-profiles").at(-1);
    check("the batch asks for the match's new players", JSON.stringify(JSON.parse(lastBatch?.body ?? "[]").map(String).sort()) ===
      JSON.stringify(others.sort()), lastBatch?.body);
    const batchesAfter = [backend.count("/profile/batch-profiles"), backend.count("/profile/aggregate-stats/batch-aggregate-stats")];
    check("the match's players come in one batch of each kind",
      batchesAfter[0] - batchesBefore[0] === 1 && batchesAfter[1] - batchesBefore[1] === 1,
      `${JSON.stringify(batchesBefore)} → ${JSON.stringify(batchesAfter)}`);
    const heroRequests = SEATS.filter((s) => s.hero > 0).filter((s) => backend.count(`/profile/hero-performances/${accountOf(s)}`) > 0);
    check("hero records for the players with a hero", heroRequests.length === withAccount.filter((p) => p.hero_id > 0).length,
      `${heroRequests.length}`);
    await shot("e2e-lobby-match");

    // A row opens its player's profile.
    const bea = SEATS.find((s) => s.name === "Bea");
    await click(`.lobby-row[data-steam-id="${String(76561197960265728n + BigInt(accountOf(bea)))}"]`);
    await waitFor("the opener", () => opened().some((argv) => argv.some((a) => a.endsWith(`/profile/${accountOf(bea)}`))), 10000)
      .catch(() => {});
    const profileOpened = opened().flat().find((a) => a.endsWith(`/profile/${accountOf(bea)}`));
    check("the row hands the profile address to the browser", /^https:\/\/[^/]+\/profile\/1003$/.test(profileOpened ?? ""),
      JSON.stringify(opened()));

    // Back in the hideout, a graded clip of the match turns up.
    await running.step("phase post-game");
    await running.step("phase hideout");
    await waitFor("the page outside the match", async () => (await texts(".lobby-panel .panel__title")).join() === "Party & Friends", 20000)
      .catch(() => {});
    const shots = path.join(dataDir, "shots");
    mkdirSync(shots, { recursive: true });
    const thumbnail = path.join(shots, "clip 1.jpg");
    execFileSync("ffmpeg", ["-loglevel", "error", "-f", "lavfi", "-i", "color=0x884422:s=320x180", "-frames:v", "1", "-y", thumbnail]);
    // Highlights opens the clip itself, so it is there to open.
    execFileSync("ffmpeg", ["-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=30:duration=2", "-c:v", "libx264",
      "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-y", path.join(shots, "clip 1.mp4")]);
    const now = Date.now();
    const clip = {
      match_id: MATCH_ID, hero_id: 1, event_type: "kill", timestamp: now, created_at: now,
      file_path: path.join(shots, "clip 1.mp4"), thumbnail_path: thumbnail, duration_s: 12.5,
      events: JSON.stringify([{ type: "kill", timestamp: 4.2 }]), impact_score: 820,
      impact_breakdown: JSON.stringify({ factors: [{ key: "kill", label: "Kill", points: 820 }], modifiers: [] }),
    };
    const quoted = (v) => (typeof v === "number" ? String(v) : `'${String(v).replaceAll("'", "''")}'`);
    const clipsDb = path.join(dataDir, "quillmarsh-companion", "clips", "clips.db");
    const id = execFileSync("sqlite3", ["-cmd", ".timeout 5000", clipsDb,
      `INSERT INTO clips (${Object.keys(clip).join(", ")}) VALUES (${Object.values(clip).map(quoted).join(", ")}); SELECT last_insert_rowid();`],
      { encoding: "utf8" }).trim();
    await emit("clip_saved", { id: Number(id), ...clip, events: JSON.parse(clip.events), impact_breakdown: JSON.parse(clip.impact_breakdown) });
    await waitFor("the top clip", () => script(`return !!document.querySelector('.top-clip[data-clip-id="${id}"]')`), 15000).catch(() => {});
    check("the clip shows among the top clips", (await texts(`.top-clip[data-clip-id="${id}"] .clip-grade-badge__name`)).join() === "Juicy",
      JSON.stringify(await texts(".top-clip")));
    await waitFor("its thumbnail", () => script(`const img = document.querySelector('.top-clip[data-clip-id="${id}"] img.top-clip__thumb');
      return !!img && img.complete && img.naturalWidth === 320`), 10000).catch(() => {});
    const thumb = await script(`const img = document.querySelector('.top-clip[data-clip-id="${id}"] img.top-clip__thumb');
      return img ? { src: img.src, width: img.naturalWidth } : null`);
    check("its thumbnail loads over the local-media scheme", thumb?.width === 320 && thumb.src.startsWith("qm-asset://localhost/"),
      JSON.stringify(thumb));
    await shot("e2e-lobby-top-clips");
    await click(`.top-clip[data-clip-id="${id}"]`);
    await waitFor("the highlights page", async () => (await route()) === "/highlights", 10000).catch(() => {});
    check("a top clip opens Highlights", (await route()) === "/highlights", await route());

    check("no js problems", jsProblems().length === 0, jsProblems().join("\n"));
  },
  { backend: lobbyRoutes(), dataDir: homeSeed() },
);
