// The post-match verdict's world, shared by its tests and its benchmark: a
// match the signed-in user played five minutes ago, waiting in app.db with
// its salts for the backend to hold the whole match, the hero with a small
// grey portrait, and every reply the verdict reads.
import { deflateSync } from "node:zlib";

import { E2E_ACCOUNT, signIn, waitFor } from "./harness.mjs";
import { storedRecord } from "./home_seed.mjs";

export const MATCH_ID = "97000123";
const ACCOUNT = E2E_ACCOUNT.accountId;
const DURATION_S = 1925;
export const ACCENT = { hex: "#3A7BD5", r: 58, g: 123, b: 213 };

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

export const HERO = {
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
export const FULL_MATCH = {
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

// The session's options: the data folder and the backend's routes, the
// backend holding only part of the match until a test routes FULL_MATCH.
export function verdictSession(extra = {}) {
  return {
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
      // When the next match starts, the live page asks for the recent form
      // of the fake game's players: accounts 1000 and their controllers'
      // entity index, 2 to 14.
      ...Object.fromEntries(Array.from({ length: 16 }, (_, i) => [`/profile/data/matches/${1000 + i}/concise`, { totalMatches: 0, matchHistory: [] }])),
      "/profile/batch-profiles": [{ accountId: Number(ACCOUNT), name: E2E_ACCOUNT.name, estimatedRankNumber: 45 }],
      "/profile/aggregate-stats/batch-aggregate-stats": [{ accountId: ACCOUNT, winRate: 51.5, totalMatches: 80 }],
    },
    ...extra,
  };
}

// Signs in, lets the backend hold the whole match and waits for the verdict
// to open over the page; true once it is open. `afterSignIn` runs before the
// backend holds the match (to watch the page from before the verdict opens).
export async function verdictOpens({ driver, backend, dataDir }, { afterSignIn } = {}) {
  await signIn({ driver, backend });
  if (afterSignIn) await afterSignIn();
  backend.route(`/match/${MATCH_ID}`, FULL_MATCH);
  await waitFor("the record to turn available", () => storedRecord(dataDir, MATCH_ID)?.status === "available", 60000)
    .catch(() => {});
  const open = () => driver.executeScript(`return !!document.querySelector(".verdict")`);
  await waitFor("the verdict", open, 20000).catch(() => {});
  return open();
}
