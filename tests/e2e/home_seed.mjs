// What the home page's end-to-end tests start from: the fake game's local
// account signed in, the game data catalogue stored, seven of the
// account's match records (six the page lists: two available, one played,
// one queued, one to open in the game's history, one Street Brawl; and one
// unavailable it never lists), a rebound shortcut, and the backend's
// answers for the players' names and for the full match of a record.
//   import { homeSeed, LOCAL, RECORDS, appDbRows, backendMatchFor } from "./home_seed.mjs";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { matchRow } from "./seed.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const fixture = (name) =>
  JSON.parse(readFileSync(path.join(here, "../../webui/tests/fixtures/matches", name), "utf8"));

// The account the fake game's registry.vdf names (its first player's
// Steam id, as an account id).
export const LOCAL = { accountId: "1002", name: "Ann Player", appToken: "app-token-home" };

export const CATALOG = fixture("catalog.json");
export const REBOUND = { action: "manual_record_toggle", accel: "Ctrl+Alt+K" };

const HOUR = 3600000;
const now = Date.now();

const record = (matchId, status, hoursAgo, summary, extra = {}) => ({
  matchId,
  status,
  storedAt: now - hoursAgo * HOUR,
  playedAt: now - hoursAgo * HOUR,
  localPlayerAccountId: LOCAL.accountId,
  gameMode: 1,
  matchMode: 1,
  matchDuration: 1500 + hoursAgo * 10,
  summary: { teamId: 2, kills: 4, deaths: 3, assists: 8, netWorth: 21000, items: [101, 102, 103], ...summary },
  ...extra,
});

// Newest first, as the page lists them.
export const RECORDS = {
  available: record("38120045", "available", 1, { heroId: 1 }, {
    matchMode: 4, amberHandWon: true, averageRank: 54, mvpScore: 92.4, globalRank: 1, quillmarshIngested: true,
  }),
  played: record("38120047", "played", 2, { heroId: 5 }),
  queued: record("38120048", "deadlock_ingested", 3, { heroId: 7, teamId: 3 }),
  historyOpen: record("38120049", "played", 4, { heroId: 9 }, { needsHistoryOpen: true }),
  brawl: record("38120050", "available", 5, { heroId: 3 }, { gameMode: 4, brawlScore: { mine: 3, theirs: 1 } }),
  secondAvailable: record("38120046", "available", 6, { heroId: 2, teamId: 3 }, { amberHandWon: true }),
  unavailable: record("38120051", "unavailable", 7, { heroId: 4 }),
};

export function homeSeed() {
  return {
    settings: {
      preferences: {
        general: { ftueCompleted: true },
        highlights: { enabled: false },
        hotkeys: { [REBOUND.action]: REBOUND.accel },
      },
      catalog: CATALOG,
    },
    matches: Object.values(RECORDS).map(matchRow),
  };
}

export const BACKEND_ROUTES = {
  "/info/items-full": CATALOG.items,
  "/info/heroes-full": CATALOG.heroes,
  "/profile/batch-profiles": [{ accountId: Number(LOCAL.accountId), name: LOCAL.name, estimatedRankNumber: 45 }],
  "/profile/aggregate-stats/batch-aggregate-stats": [{ accountId: LOCAL.accountId, winRate: 51.5, totalMatches: 80 }],
};

// The backend's finished match of `matchId`, twelve players with MVP
// scores, items and ability upgrades; the local account plays the first
// seat.
export function backendMatchFor(matchId) {
  const document = fixture("backend-match.json");
  document.matchId = matchId;
  document.players[0].account_id = Number(LOCAL.accountId);
  document.players[0].steamProfile.name = LOCAL.name;
  return document;
}

// The public match-data service's metadata of a match: the local player
// and one other, which is all the ingest needs to hand it on.
export function publicMetadataFor(matchId) {
  return {
    match_info: {
      match_id: matchId,
      duration_s: 1834,
      winning_team: 0,
      start_time: Math.floor(now / 1000) - 3 * 3600,
      game_mode: 1,
      match_mode: 1,
      players: [
        { account_id: Number(LOCAL.accountId), player_slot: 1, hero_id: 7, team: 1, kills: 4, deaths: 3, assists: 8, net_worth: 21000 },
        { account_id: 50000001, player_slot: 2, hero_id: 2, team: 0, kills: 5, deaths: 6, assists: 11, net_worth: 23000 },
      ],
    },
  };
}

// Rows of app.db as JSON; the program may hold the database open.
export function appDbRows(dataDir, sql) {
  const db = path.join(dataDir, "quillmarsh-companion", "app.db");
  const out = execFileSync("sqlite3", ["-json", "-cmd", ".timeout 5000", db, sql], { encoding: "utf8" });
  return out.trim() === "" ? [] : JSON.parse(out);
}

export function storedRecord(dataDir, matchId) {
  const rows = appDbRows(dataDir, `SELECT data FROM match_history WHERE match_id = '${matchId.replace(/\D/g, "")}'`);
  return rows.length ? JSON.parse(rows[0].data) : null;
}

export function storedPreferences(dataDir) {
  const rows = appDbRows(dataDir, "SELECT value FROM settings WHERE key = 'preferences'");
  return rows.length ? JSON.parse(rows[0].value) : null;
}

// The badge the page must show for a stored record.
export function expectedBadge(stored) {
  if (stored.needsHistoryOpen === true && stored.status !== "available") return "Open in game history";
  return { played: "Sending", deadlock_ingested: "Queued", available: "Available", unavailable: "Unavailable" }[stored.status] ?? "Queued";
}

export const clipboard = () => execFileSync("xclip", ["-o", "-selection", "clipboard"], { encoding: "utf8" });
