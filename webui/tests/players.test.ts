import { beforeEach, describe, expect, it, vi } from "vitest";

import {
  clearPlayerCaches,
  getConciseMatchHistory,
  getPlayerData,
  getPlayerDataBatch,
  getRecentResults,
  normaliseAccountId,
} from "../src/services/players";
import { fakeShellForEachTest } from "./fakeShell";

// Backend replies by path; every request is counted.
let replies: Record<string, unknown>;
const requests = () => shell.calls.filter((c) => c.cmd === "quillmarsh_get" || c.cmd === "quillmarsh_post");
const paths = () => requests().map((c) => c.args?.path);

const shell = fakeShellForEachTest({
  tearDown: () => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  },
});
beforeEach(() => {
  clearPlayerCaches();
  replies = {};
  const answer = (args: Record<string, unknown> | undefined) => {
    const path = String(args?.path);
    if (!(path in replies)) return Promise.reject("HTTP 404: not found");
    return JSON.stringify(replies[path]);
  };
  shell.answer("quillmarsh_get", answer).answer("quillmarsh_post", answer);
  vi.spyOn(console, "error").mockImplementation(() => {});
});

const PROFILE = {
  name: "Someone",
  avatarUrl: "",
  estimatedRankNumber: 33,
  ppScore: 0,
  calibrationMatches: 0,
  valveRankNumber: 0,
  valveFlatProgress: 1200,
};

describe("account ids", () => {
  it.each([
    ["76561198000000001", "39734273"],
    [39734273, "39734273"],
    ["1234567890", "1234567890"],
    ["0", null],
    [0, null],
    ["", null],
    ["12/../34", null],
    // A Steam id sent as a number has already lost its last digits.
    // eslint-disable-next-line no-loss-of-precision -- that loss is the case
    [76561198000000001, null],
  ])("%s is account %s", (id, account) => {
    expect(normaliseAccountId(id)).toBe(account);
  });
});

describe("one player", () => {
  it("reads profile and aggregates once, sharing one load between callers and both id forms", async () => {
    replies["/profile/steam-profile-with-rank/39734273"] = PROFILE;
    replies["/profile/aggregate-stats/39734273"] = { winRate: 55.5, totalMatches: 120 };
    const [a, b] = await Promise.all([getPlayerData("76561198000000001"), getPlayerData(39734273)]);
    expect(a).toBe(b);
    expect(a).toMatchObject({
      accountId: "39734273",
      name: "Someone",
      avatarUrl: null,
      estimatedRankNumber: 33,
      ppScore: null,
      calibrationMatches: null,
      valveRankNumber: 0,
      winRate: 55.5,
      avgKills: null,
    });
    expect(await getPlayerData("39734273")).toBe(a);
    expect(paths()).toEqual(["/profile/steam-profile-with-rank/39734273", "/profile/aggregate-stats/39734273"]);
  });

  it("asks again after five minutes and after a failure, never caching nothing", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    expect(await getPlayerData(5)).toBeNull();
    replies["/profile/aggregate-stats/5"] = { totalMatches: 3 };
    expect((await getPlayerData(5))?.totalMatches).toBe(3);
    vi.setSystemTime(Date.now() + 299000);
    await getPlayerData(5);
    expect(requests()).toHaveLength(4);
    vi.setSystemTime(Date.now() + 2000);
    await getPlayerData(5);
    expect(requests()).toHaveLength(6);
  });

  it("adds a hero's record to a cached entry; no matches on the hero is no win rate", async () => {
    replies["/profile/steam-profile-with-rank/8"] = PROFILE;
    replies["/profile/aggregate-stats/8"] = {};
    replies["/profile/hero-performances/8"] = {
      heroPerformances: { "3": { matches: 8, wins: 3, estimatedRankNumber: 41, calibrationMatches: 12 }, "4": { matches: 0, wins: 0 } },
    };
    expect(await getPlayerData(8, 3)).toMatchObject({ heroId: 3, heroMatches: 8, heroWinRate: "37.50", heroEstimatedRankNumber: 41 });
    expect(await getPlayerData(8, 4)).toMatchObject({ heroId: 4, heroMatches: 0, heroWinRate: null });
    expect((await getPlayerData(8, 9))?.heroId).toBe(4);
  });
});

describe("a batch", () => {
  it("sends the two batch requests for the uncached, as numbers and as texts, and keeps an account only the aggregates know", async () => {
    replies["/profile/steam-profile-with-rank/11"] = PROFILE;
    replies["/profile/aggregate-stats/11"] = {};
    await getPlayerData(11);
    replies["/profile/batch-profiles"] = [{ accountId: 12, name: "Twelve" }];
    replies["/profile/aggregate-stats/batch-aggregate-stats"] = [{ accountId: "13", winRate: 40 }];
    const found = await getPlayerDataBatch([11, "12", "76561197960265741", 12, "0", null]);
    expect(Object.keys(found).sort()).toEqual(["11", "12", "13"]);
    expect(found["13"]).toMatchObject({ name: null, winRate: 40, estimatedRankNumber: null });
    const posts = shell.calls.filter((c) => c.cmd === "quillmarsh_post").map((c) => c.args);
    expect(posts).toEqual([
      { path: "/profile/batch-profiles", body: [12, 13] },
      { path: "/profile/aggregate-stats/batch-aggregate-stats", body: ["12", "13"] },
    ]);
    await getPlayerDataBatch(["12", "13"]);
    expect(shell.calls.filter((c) => c.cmd === "quillmarsh_post")).toHaveLength(2);
  });
});

describe("recent results", () => {
  it("keeps entries with both fields, converts seconds and sorts newest first", async () => {
    replies["/profile/data/matches/21/concise?offset=0&limit=20&gameMode=1"] = {
      matchHistory: [
        { match_result: 2, player_team: 2, start_time: 1700000000 },
        { match_result: 3, player_team: 2, start_time: 1800000000000 },
        { match_result: 2, start_time: 1900000000 },
        { match_result: 3, player_team: 3 },
      ],
      totalMatches: 4,
    };
    expect(await getRecentResults(21)).toEqual([
      { win: false, startTime: 1800000000000 },
      { win: true, startTime: 1700000000000 },
      { win: true, startTime: 0 },
    ]);
    await getConciseMatchHistory(21, 0, 20, 1);
    expect(requests()).toHaveLength(1);
    expect(await getConciseMatchHistory(null)).toEqual({ matches: [], totalMatches: 0 });
  });
});
