import { describe, expect, it } from "vitest";

import {
  computePlayerTags,
  teamAverages,
  winChance,
  winRateColor,
  type TeamAverages,
} from "../src/pages/lobby/insights";
import { lobbyRowOf, type LobbyRow } from "../src/pages/lobby/roster";
import type { PlayerData, RecentResult } from "../src/services/types";
import { playerOf } from "./fixtures/liveRecords";

const STEAM_BASE = 76561197960265728n;
const steamOf = (account: number) => String(STEAM_BASE + BigInt(account));

function player(fields: Partial<PlayerData> = {}): PlayerData {
  return {
    accountId: "1",
    name: "P",
    avatarUrl: null,
    estimatedRankNumber: null,
    ppScore: null,
    calibrationMatches: null,
    valveRankNumber: null,
    valveFlatProgress: null,
    valveCalibrationGamesLeft: null,
    winRate: 50,
    totalMatches: 100,
    avgKills: null,
    avgDeaths: null,
    avgAssists: null,
    kdaRatio: null,
    accuracyPercentage: null,
    killParticipationPercentage: null,
    playstyleScores: null,
    mostPlayedHeroes: null,
    fetchedAt: 0,
    ...fields,
  };
}

// Newest first.
const results = (pattern: string): RecentResult[] =>
  [...pattern].map((c, i) => ({ win: c === "W", startTime: 1000 - i }));

const ids = (profile: PlayerData | null, hero: number | null = null, recent: RecentResult[] | null = null) =>
  computePlayerTags(profile, hero, recent).map((t) => t.id);

describe("player tags", () => {
  it("give nothing without a profile", () => {
    expect(computePlayerTags(null, 1, results("WWWW"))).toEqual([]);
  });

  it.each([
    ["three wins and a loss", "WWWL", ["streak-win"], "3W streak"],
    ["four losses", "LLLL", ["streak-loss"], "4L streak"],
    ["two wins then losses", "WWL", [], null],
  ])("streaks: %s", (_name, pattern, expected, label) => {
    const tags = computePlayerTags(player(), null, results(pattern));
    expect(tags.map((t) => t.id)).toEqual(expected);
    if (label) expect(tags[0].label).toBe(label);
  });

  it.each([
    // 15 newest: 12 wins (80%) vs 60% career.
    ["in form", "WWLWWWLWWWLWWWW", 60, ["in-form"], "80% win rate lately vs 60% career"],
    ["slumping", "LLWLLLWLLLWLLLL", 40, ["slumping"], "20% win rate lately vs 40% career"],
    ["within 12 points", "WLWLWLWLWLWL", 50, [], null],
    // A streak rules out the form tag.
    ["a streak instead", "WWWLWWLWWWLWWW", 40, ["streak-win"], null],
    ["fewer than ten results", "WLWWWWWLW", 20, [], null],
  ])("form: %s", (_name, pattern, career, expected, title) => {
    const tags = computePlayerTags(player({ winRate: career }), null, results(pattern));
    expect(tags.map((t) => t.id)).toEqual(expected);
    if (title) expect(tags[0].title).toBe(title);
  });

  it("counts the experienced tags from 25 matches, not at 24", () => {
    const strong = { kdaRatio: 5, avgDeaths: 10, accuracyPercentage: 70, killParticipationPercentage: 70 };
    expect(ids(player({ totalMatches: 24, ...strong }))).toEqual(["new-player"]);
    expect(ids(player({ totalMatches: 25, ...strong }))).toEqual(["high-kda", "feeder", "sharpshooter", "playmaker", "new-player"]);
  });

  it.each([
    ["65% over 150 games at rank 71", { winRate: 65, totalMatches: 150, estimatedRankNumber: 71 }, true],
    ["the same at rank 66", { winRate: 65, totalMatches: 150, estimatedRankNumber: 66 }, false],
    ["over 201 games", { winRate: 65, totalMatches: 201, estimatedRankNumber: 90 }, false],
    ["61.9%", { winRate: 61.9, totalMatches: 150, estimatedRankNumber: 90 }, false],
    ["no rank", { winRate: 70, totalMatches: 150, estimatedRankNumber: null }, false],
  ])("smurf: %s", (_name, fields, expected) => {
    const tags = computePlayerTags(player(fields), null, null);
    expect(tags.some((t) => t.id === "smurf")).toBe(expected);
    if (expected) expect(tags.find((t) => t.id === "smurf")?.title).toBe("65% win rate over only 150 games");
  });

  it.each([
    [55, 100, "one-trick"],
    [25, 100, "versatile"],
    [40, 100, null],
    [22, 39, null],
  ])("hero pool: %i of %i games on the most played hero", (matches, total, expected) => {
    const tags = ids(player({ totalMatches: total, mostPlayedHeroes: [{ heroId: 1, matches, winRate: 50 }] }));
    expect(tags.filter((t) => t === "one-trick" || t === "versatile")).toEqual(expected ? [expected] : []);
  });

  it.each([
    ["8 games on another hero", 2, 8, true],
    ["9 games on another hero", 2, 9, false],
    ["the main hero", 1, 3, false],
    ["no hero given (Street Brawl, hidden)", null, 3, false],
  ])("off-hero: %s", (_name, hero, heroMatches, expected) => {
    const profile = player({ totalMatches: 300, heroMatches, mostPlayedHeroes: [{ heroId: 1, matches: 100, winRate: 50 }] });
    expect(ids(profile, hero).includes("off-hero")).toBe(expected);
  });

  it("reads accuracy and kill participation given as fractions", () => {
    const tags = computePlayerTags(player({ accuracyPercentage: 0.62, killParticipationPercentage: 0.66 }), null, null);
    expect(tags.find((t) => t.id === "sharpshooter")?.title).toBe("62% weapon accuracy");
    expect(tags.find((t) => t.id === "playmaker")?.title).toBe("In 66% of their team's kills");
    expect(ids(player({ accuracyPercentage: 0.59 }))).not.toContain("sharpshooter");
  });

  it.each([
    [{ "Damage Dealer": 0.7, Farming: 0.9 }, "aggressive"],
    [{ "Early Impact": 0.8, Support: 0.9 }, "aggressive"],
    [{ Farming: 0.7, Support: 0.9 }, "farmer"],
    [{ Support: 0.75, Tank: 0.9 }, "support"],
    [{ Tank: 0.7 }, "tank"],
    [{ Tank: 0.69, Support: 0.5 }, null],
  ])("playstyle %j gives %s, the first of the order", (scores, expected) => {
    const tags = ids(player({ playstyleScores: scores }));
    expect(tags.filter((t) => ["aggressive", "farmer", "support", "tank"].includes(t))).toEqual(expected ? [expected] : []);
  });

  it("calibrating, veteran and new, and the sort by priority", () => {
    const veteran = computePlayerTags(player({ totalMatches: 3200, calibrationMatches: 12, kdaRatio: 4.5 }), null, results("WWW"));
    expect(veteran.map((t) => t.id)).toEqual(["streak-win", "high-kda", "calibrating", "veteran"]);
    expect(veteran.find((t) => t.id === "calibrating")?.title).toBe("Rank still provisional (12/50 calibration games)");
    expect(veteran.find((t) => t.id === "veteran")?.title).toBe(`${(3200).toLocaleString()} career matches`);
    expect(ids(player({ totalMatches: 0 }))).toEqual([]);
    expect(ids(player({ totalMatches: 49 }))).toContain("new-player");
    expect(ids(player({ totalMatches: 50 }))).not.toContain("new-player");
  });
});

describe("win rate colour", () => {
  it.each([
    [70, "#1eea7e"],
    [69.9, "#3fd97f"],
    ["55", "#5fbf6f"],
    [50, "#a5c54e"],
    [30, "#e63838"],
    [29.9, "#ff2828"],
    [null, null],
    ["n/a", null],
  ])("%s → %s", (value, colour) => {
    expect(winRateColor(value)).toBe(colour);
  });
});

describe("team averages and the chance to win", () => {
  const side = (profiles: Array<Partial<PlayerData> | null>, firstAccount = 100) => {
    const bySlot = new Map<number, LobbyRow>();
    const byAccount: Record<string, PlayerData> = {};
    profiles.forEach((fields, i) => {
      const account = firstAccount + i;
      bySlot.set(i, lobbyRowOf(playerOf({ slot: i, team: 2, team_name: "Hidden King", steam_id: steamOf(account) })));
      if (fields) byAccount[String(account)] = player({ accountId: String(account), ...fields });
    });
    return teamAverages([...bySlot.keys()], bySlot, byAccount);
  };

  it("averages positive PP, ranks on the 66-step scale and win rates of four or more players with 20 matches", () => {
    const averages = side([
      { ppScore: 1000, estimatedRankNumber: 56, winRate: 50, totalMatches: 20 },
      { ppScore: 0, estimatedRankNumber: 61, winRate: 60, totalMatches: 100 },
      { ppScore: 1501, estimatedRankNumber: 5, winRate: 40, totalMatches: 30 },
      { ppScore: null, estimatedRankNumber: null, winRate: 70, totalMatches: 19 },
      { winRate: 54, totalMatches: 200 },
      null,
    ]);
    // Ranks 56 (index 30) and 61 (31) → 30.5 → 31 → 61.
    expect(averages).toEqual({ avgPp: 1251, avgRank: 61, avgWinRate: 51 });
    expect(side([{ winRate: 50 }, { winRate: 50 }, { winRate: 50 }]).avgWinRate).toBeNull();
    expect(side([null, null])).toEqual({ avgPp: null, avgRank: null, avgWinRate: null });
  });

  const averages = (fields: Partial<TeamAverages>): TeamAverages => ({ avgPp: null, avgRank: null, avgWinRate: null, ...fields });

  it.each([
    ["PP 350 ahead", { avgPp: 2350 }, { avgPp: 2000 }, 0.5725, "pp"],
    ["PP 350 behind", { avgPp: 2000 }, { avgPp: 2350 }, 0.4275, "pp"],
    ["PP beyond the table", { avgPp: 5000 }, { avgPp: 1000 }, 0.813, "pp"],
    ["win rate 2.5 points ahead", { avgWinRate: 52.5 }, { avgWinRate: 50 }, 0.5785, "wr"],
    ["both parts", { avgWinRate: 52, avgPp: 2100 }, { avgWinRate: 50, avgPp: 2000 }, (0.572 + 0.545) / 2, "wr+pp"],
    ["rank badges only, 5 steps apart", { avgRank: 63 }, { avgRank: 54 }, 0.609, "badge"],
    ["nothing", {}, {}, 0.5, "none"],
  ])("%s", (_name, a, b, probability, source) => {
    const chance = winChance(averages(a), averages(b));
    expect(chance.source).toBe(source);
    expect(chance.probability).toBeCloseTo(probability, 6);
  });

  it("gives equal sides the table's value at zero, within 0.035 of even", () => {
    for (const fields of [{ avgWinRate: 55 }, { avgPp: 3000 }])
      expect(Math.abs(winChance(averages(fields), averages(fields)).probability - 0.5)).toBeLessThan(0.035);
  });

  it("has no win-rate part with only three players of 20 or more matches a side", () => {
    const three = side([
      { winRate: 60, totalMatches: 50, ppScore: 2500 },
      { winRate: 60, totalMatches: 50 },
      { winRate: 60, totalMatches: 50 },
      { winRate: 60, totalMatches: 10 },
    ]);
    const other = side([{ winRate: 40, totalMatches: 50, ppScore: 2000 }, { winRate: 40, totalMatches: 50 }, { winRate: 40, totalMatches: 50 }], 200);
    expect(winChance(three, other).source).toBe("pp");
  });
});
