import { beforeEach, describe, expect, it, vi } from "vitest";

import {
  accountIdFromSteamId,
  clearBackendMatchCache,
  dailyStatsFrom,
  formatCompactNumber,
  formatMinutesSeconds,
  getBackendMatch,
  listPlayedMatches,
  loadDailyStats,
  matchFromBackend,
  matchFromRecord,
  matchStartFrom,
  padToSlots,
  readDailyStats,
} from "../src/services/matches";
import type { MatchRecord } from "../src/services/types";
import backendMatch from "./fixtures/matches/backend-match.json";
import { fakeShellForEachTest } from "./fakeShell";

const shell = fakeShellForEachTest({ tearDown: () => vi.restoreAllMocks() });
beforeEach(() => {
  clearBackendMatchCache();
});

const STATS = { total: 9, played: 2, deadlock_ingested: 1, available: 6, ingested: 6, pending: 3 };

describe("the day's figures", () => {
  const now = new Date(2026, 11, 16, 15, 0, 0);
  const at = (day: number, h: number, m: number) => new Date(2026, 11, day, h, m).getTime();
  it("counts from local midnight, by playedAt else storedAt", () => {
    const records = [
      { matchId: "1", playedAt: at(15, 23, 59), matchDuration: 1000 },
      { matchId: "2", playedAt: at(16, 0, 0), matchDuration: 1500 },
      { matchId: "3", storedAt: at(16, 9, 30), matchDuration: 600 },
      { matchId: "4", playedAt: at(15, 10, 0), storedAt: at(16, 1, 0), matchDuration: 999 },
      { matchId: "5", playedAt: at(16, 12, 0) },
    ] as MatchRecord[];
    expect(dailyStatsFrom(STATS, records, now)).toEqual({ todayCount: 3, todayDurationSec: 2100, pendingCount: 3, totalCount: 9 });
  });

  it("rejects when a read does, while the never-failing form logs and answers zeros", async () => {
    shell.answer("match_history_stats", STATS).fail("match_history_list_played", "database is locked");
    await expect(readDailyStats(now)).rejects.toBe("database is locked");
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await listPlayedMatches()).toEqual([]);
    expect(error).toHaveBeenCalledWith("[MatchHistoryStore] Error getting played matches:", "database is locked");
    expect((await loadDailyStats(now)).totalCount).toBe(9);
    expect(shell.calls.filter((c) => c.cmd === "match_history_list_played").map((c) => c.args)).toContainEqual({ limit: 50 });
  });
});

describe("a local record as a card", () => {
  const record: MatchRecord = {
    matchId: "38120045",
    status: "played",
    storedAt: 10,
    playedAt: 20,
    localPlayerAccountId: "41234567",
    gameMode: 1,
    matchMode: 4,
    matchDuration: 1834,
    amberHandWon: false,
    needsHistoryOpen: true,
    pathsOk: 1 as never,
    mvpScore: 71.2,
    globalRank: 3,
    summary: { heroId: 7, teamId: 3, kills: 4, deaths: 2, netWorth: 23456, items: [101, 102] },
  };

  it("holds the local player alone, named from the names map, flags only when exactly true", () => {
    const [card] = matchFromRecord([record], { accountId: "99" }, { "41234567": "Named" });
    expect(card).toMatchObject({
      matchId: "38120045",
      matchStartTime: 20,
      localPlayerAccountId: "41234567",
      needsHistoryOpen: true,
      pathsOk: false,
      brawlScore: null,
      averageRank: null,
    });
    expect(card.players?.["41234567"]).toMatchObject({
      isLocalPlayer: true,
      name: "Named",
      teamId: 3,
      heroId: 7,
      mvpScore: 71.2,
      globalRank: 3,
      items: [101, 102],
      lobbyStats: { kills: 4, deaths: 2, assists: null, totalSouls: 23456, playerDamage: null },
    });
  });

  it("falls back to the signed-in account, never its id as a name; no hero gives no players", () => {
    const [withUser] = matchFromRecord([{ ...record, localPlayerAccountId: undefined }], { accountId: 99 });
    expect(withUser.players?.["99"]?.accountId).toBe("99");
    expect(withUser.players?.["99"]?.name).toBeNull();
    const [noHero] = matchFromRecord([{ ...record, summary: { kills: 3 } }], null);
    expect(noHero.players).toBeNull();
  });
});

describe("a backend document as a card", () => {
  it("keys the players by account, reads both ladders, and splits purchases from ability upgrades", () => {
    const card = matchFromBackend(backendMatch, "41234567")!;
    expect(Object.keys(card.players!)).toHaveLength(12);
    const me = card.players!["41234567"];
    expect(me).toMatchObject({
      name: "E2E Player",
      teamId: 2,
      heroId: 1,
      isLocalPlayer: true,
      estimatedRankNumber: 24,
      ppScore: 1500,
      valveRankNumber: 45,
      mvpScore: 92.4,
      globalRank: 1,
      lobbyStats: { kills: 12, totalSouls: 31000, playerDamage: 42000, selfHealing: 2000 },
    });
    // Six purchases (one enhanced) are held; the sold one and the seven
    // ability upgrades stay only in the full list.
    expect(me.items).toHaveLength(6);
    expect(me.items.filter((i) => typeof i === "object" && i.isEnhanced)).toHaveLength(1);
    expect(me.fullItems).toHaveLength(14);
    expect(card).toMatchObject({ matchId: "38120045", status: "available", isIngested: true, matchDuration: 1834, averageRank: 54 });
    expect(card.matchStartTime).toBe(1765829100000);
  });

  it("holds an item bought, then enhanced, and an ability upgrade apart", () => {
    const doc = {
      matchId: 5,
      players: [
        {
          account_id: 7,
          items: [
            { item_id: 1, game_time_s: 10 },
            { item_id: 2, upgrade_id: 3, game_time_s: 20 },
            { item_id: 3, upgrade_id: 2, game_time_s: 30 },
          ],
        },
      ],
    };
    const player = matchFromBackend(doc)!.players!["7"];
    expect(player.items).toEqual([
      { itemId: 1, gameTime: 10, isEnhanced: false },
      { itemId: 2, gameTime: 20, isEnhanced: true },
    ]);
    expect(player.fullItems.map((e) => e.upgradeId)).toEqual([1, 3, 2]);
    expect(player.lobbyStats.playerDamage).toBeNull();
    expect(player.name).toBeNull();
  });

  it.each([
    [{ gameMode: 6 }, 6],
    [{ streetBrawlResults: {} }, 4],
    [{}, 1],
    [{ gameMode: "odd" }, null],
  ])("a document %j is game mode %s", (fields, mode) => {
    expect(matchFromBackend({ matchId: 1, players: [], ...fields })!.gameMode).toBe(mode);
  });

  it.each([
    [1700000000, 1700000000000],
    [1750000000000, 1750000000000],
    [1700000000000000, 1700000000000],
    ["2024-06-01T00:00:00Z", Date.UTC(2024, 5, 1)],
    ["not a date", null],
    [undefined, null],
  ])("matchDate %s starts at %s", (value, ms) => {
    expect(matchStartFrom(value)).toBe(ms);
  });

  it("gives nothing for a document without a players list", () => {
    expect(matchFromBackend({ matchId: 1 })).toBeNull();
    expect(matchFromBackend(null)).toBeNull();
  });
});

describe("the backend's match documents", () => {
  it("keeps a complete document and asks again for an incomplete one; refuses a non-digit id", async () => {
    const replies = [JSON.stringify({ players: [] }), JSON.stringify(backendMatch)];
    shell.answer("quillmarsh_get", () => replies.shift() ?? "");
    expect(await getBackendMatch("38120045")).toEqual({ players: [] });
    expect(await getBackendMatch("38120045")).toEqual(backendMatch);
    expect(await getBackendMatch("38120045")).toEqual(backendMatch);
    expect(shell.calls.filter((c) => c.cmd === "quillmarsh_get").map((c) => c.args)).toEqual([
      { path: "/match/38120045" },
      { path: "/match/38120045" },
    ]);
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await getBackendMatch("1/../../auth")).toBeNull();
    expect(await getBackendMatch("")).toBeNull();
    expect(shell.calls.filter((c) => c.cmd === "quillmarsh_get")).toHaveLength(2);
    expect(error).toHaveBeenCalled();
  });
});

describe("shared helpers", () => {
  it.each([
    ["76561198000000001", "39734273"],
    [76561197960265729n, "1"],
    ["0", null],
    [0, null],
    ["", null],
    ["abc", null],
    [null, null],
  ])("Steam id %s is account %s", (id, account) => {
    expect(accountIdFromSteamId(id)).toBe(account);
  });

  it.each([
    [999, "999"],
    [1000, "1.0k"],
    [12345, "12.3k"],
    [null, "-"],
  ])("%s in compact form is %s", (n, text) => {
    expect(formatCompactNumber(n)).toBe(text);
  });

  it.each([
    [307, "5:07"],
    [7200, "120:00"],
    [59.9, "0:59"],
    [undefined, "-"],
  ])("%s seconds read %s", (s, text) => {
    expect(formatMinutesSeconds(s)).toBe(text);
  });

  it("fills a short list to its slots and leaves a full one as it is", () => {
    expect(padToSlots([1, 2, 3])).toEqual([1, 2, 3, ...new Array(9).fill(null)]);
    const full = new Array(14).fill(1);
    expect(padToSlots(full)).toBe(full);
    expect(padToSlots(null)).toBe(padToSlots([]));
  });
});
