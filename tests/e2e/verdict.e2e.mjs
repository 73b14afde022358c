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
import { deflateSync } from "node:zlib";

import { E2E_ACCOUNT, runSession, signIn, waitFor } from "./harness.mjs";
import { appDbRows, storedRecord } from "./home_seed.mjs";

const MATCH_ID = "97000123";
const ACCOUNT = E2E_ACCOUNT.accountId;
const DURATION_S = 1925;
const ACCENT = { hex: "#3A7BD5", r: 58, g: 123, b: 213 };

// ---- a small PNG: uniform mid grey, so the treatment's tint and dither
// are plain to see ------------------------------------------------------------------

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (bytes) => {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
const chunk = (type, data) => {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
};
function greyPng(width, height, grey) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const row = Buffer.alloc(1 + width * 4);
  for (let x = 0; x < width; x += 1) row.set([grey, grey, grey, 255], 1 + x * 4);
  const raw = Buffer.concat(Array.from({ length: height }, () => row));
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const png = Buffer.concat([signature, chunk("IHDR", header), chunk("IDAT", deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
  return `data:image/png;base64,${png.toString("base64")}`;
}

// ---- what the program and the backend hold -----------------------------------------

const HERO = {
  id: 1,
  name: "Infernus",
  class_name: "hero_inferno",
  player_selectable: true,
  colors: { style_hex: ACCENT.hex, ui: [230, 120, 60] },
  images: { hero_card_gloat: greyPng(64, 128, 128) },
};
const CATALOG = { items: [], heroes: [HERO] };

const now = Date.now();
const RECORD = {
  matchId: MATCH_ID,
  status: "deadlock_ingested",
  storedAt: now - 5 * 60000,
  playedAt: now - 5 * 60000 - DURATION_S * 1000,
  matchDuration: DURATION_S,
  localPlayerAccountId: ACCOUNT,
  gameMode: 1,
  matchMode: 1,
  clusterId: 123,
  metadataSalt: 456789,
  deadlockIngested: true,
  summary: { heroId: HERO.id, teamId: 2, kills: 12, deaths: 2, assists: 10, netWorth: 31000, items: [] },
};

const player = (accountId, team, stats) => ({ account_id: accountId, team, hero_id: 1, mvpScore: 40, globalRank: 6, ...stats });
const FULL_MATCH = {
  matchId: Number(MATCH_ID),
  matchDurationSeconds: DURATION_S,
  amberHandWon: true,
  gameMode: 1,
  matchMode: 1,
  players: [
    player(Number(ACCOUNT), "Amber Hand", {
      mvpScore: 82.34, globalRank: 2, total_souls: 31000, kills: 12, deaths: 2, assists: 10, player_damage: 42000,
      metrics: { towerDamage: 9000, totalHealing: 3000 },
    }),
    ...[2, 3, 4, 5, 6].map((id) => player(id, "Amber Hand", { total_souls: 20000 + id * 1000, kills: id, deaths: id, assists: id * 2, player_damage: 18000 + id * 1000 })),
    ...[7, 8, 9, 10, 11, 12].map((id) => player(id, "Sapphire Flame", { total_souls: 15000 + id * 1000, kills: id - 5, deaths: id - 4, assists: 3, player_damage: 12000 + id * 1000 })),
  ],
};
const HELD = { matchId: Number(MATCH_ID), players: [], matchDurationSeconds: 0 };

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
  {
    dataDir: {
      settings: { preferences: { general: { ftueCompleted: true, postMatchVerdict: "animated" } }, catalog: CATALOG },
      matches: [
        {
          match_id: MATCH_ID,
          local_player_account_id: ACCOUNT,
          stored_at: RECORD.storedAt,
          status: RECORD.status,
          game_mode: 1,
          data: RECORD,
        },
      ],
    },
    backend: {
      "/info/items-full": [],
      "/info/heroes-full": [HERO],
      [`/match/${MATCH_ID}`]: HELD,
      "/v1/matches/salts": { status: 200, body: "ok" },
      [`/profile/${ACCOUNT}/match/${MATCH_ID}/pp-breakdown`]: {
        status: "calculated", matchId: Number(MATCH_ID), currentPp: 1180, ppAfter: 1230, ppImpact: 50.456, performedAsPp: 2460,
      },
      [`/profile/hero-pp-history/${ACCOUNT}/1`]: {
        heroPPHistory: { dataPoints: [{ matchId: MATCH_ID, ppScore: 1040, ppChange: 40 }] },
      },
      [`/profile/${ACCOUNT}/valve-rank`]: { pp: { calibrationThreshold: 50, calibrationMatches: 60 } },
      [`/profile/hero-performances/${ACCOUNT}`]: { calibrationThreshold: 10, newHeroPerformances: {} },
      "/profile/batch-profiles": [{ accountId: Number(ACCOUNT), name: E2E_ACCOUNT.name, estimatedRankNumber: 45 }],
      "/profile/aggregate-stats/batch-aggregate-stats": [{ accountId: ACCOUNT, winRate: 51.5, totalMatches: 80 }],
    },
  },
);
