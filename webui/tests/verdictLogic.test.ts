import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { buildVerdictResult } from "../src/pages/verdict/buildResult";
import { fetchVerdictReplies } from "../src/pages/verdict/fetchReplies";
import { compactNumber, ordinal, plainNumber, signedNumber } from "../src/pages/verdict/numberForms";
import { rankBarGeometry } from "../src/pages/verdict/rankBar";
import { CATCH_UP_MAX_AGE_MS, LIVE_MAX_AGE_MS, resolveVerdict, type ResolveContext } from "../src/pages/verdict/resolve";
import { VerdictTrigger, type TriggerDeps } from "../src/pages/verdict/trigger";
import type { VerdictReplies } from "../src/pages/verdict/types";
import type { MatchRecord } from "../src/services/types";
import {
  ACCOUNT,
  BREAKDOWN,
  HERO_HISTORY,
  HERO_STANDING,
  HEROES_BY_ID,
  MATCH,
  MATCH_ID,
  NOW,
  RECORD,
  REPLIES,
  STANDING,
  VERDICT_HERO,
} from "./fixtures/verdict/replies";

beforeEach(() => {
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const MINUTE = 60_000;
const endedAgo = (ms: number): Partial<MatchRecord> => ({ playedAt: NOW - ms - 1925_000, matchDuration: 1925 });

function context(over: Partial<ResolveContext> = {}, record: MatchRecord | null = RECORD): ResolveContext {
  return {
    accountId: ACCOUNT,
    playerName: "Steam Me",
    mode: "animated",
    heroesById: HEROES_BY_ID,
    now: NOW,
    readRecord: vi.fn(async () => record),
    fetchReplies: vi.fn(async () => REPLIES),
    ...over,
  };
}

describe("resolving a match", () => {
  const refused = (permanent: boolean) => ({ result: null, permanent });
  it.each([
    ["no signed-in account", { accountId: null }, RECORD, LIVE_MAX_AGE_MS, false],
    ["a non-digit account id", { accountId: "41234567/../x" }, RECORD, LIVE_MAX_AGE_MS, false],
    ["the verdict switched off", { mode: "off" as const }, RECORD, LIVE_MAX_AGE_MS, false],
    ["no record yet", {}, null, LIVE_MAX_AGE_MS, false],
    ["a spectated match", {}, { ...RECORD, spectated: true }, LIVE_MAX_AGE_MS, true],
    ["another account's match", {}, { ...RECORD, localPlayerAccountId: 777 }, LIVE_MAX_AGE_MS, true],
    ["a live match that ended 31 minutes ago", {}, { ...RECORD, ...endedAgo(31 * MINUTE) }, LIVE_MAX_AGE_MS, true],
    ["a catch-up of one that ended 16 minutes ago", {}, { ...RECORD, ...endedAgo(16 * MINUTE) }, CATCH_UP_MAX_AGE_MS, true],
    ["a record without any time", {}, { ...RECORD, playedAt: undefined, storedAt: undefined }, LIVE_MAX_AGE_MS, true],
    ["no hero in the record", {}, { ...RECORD, summary: { teamId: 2 } }, LIVE_MAX_AGE_MS, true],
    ["a hero the game data does not know", {}, { ...RECORD, summary: { heroId: 99, teamId: 2 } }, LIVE_MAX_AGE_MS, false],
    ["a backend without the match", { fetchReplies: async () => ({ ...REPLIES, match: null }) }, RECORD, LIVE_MAX_AGE_MS, false],
  ] as const)("%s gives no verdict (permanent: %s)", async (_name, over, record, maxAge, permanent) => {
    const ctx = context(over as Partial<ResolveContext>, record as MatchRecord | null);
    expect(await resolveVerdict(MATCH_ID, maxAge, ctx)).toEqual(refused(permanent));
  });

  it("counts a failing record read as passing and a non-digit match id as permanent, asking nothing", async () => {
    expect(await resolveVerdict(MATCH_ID, LIVE_MAX_AGE_MS, context({ readRecord: () => Promise.reject("db down") }))).toEqual(
      refused(false),
    );
    const ctx = context();
    expect(await resolveVerdict("97000123?x=1", LIVE_MAX_AGE_MS, ctx)).toEqual(refused(true));
    expect(ctx.readRecord).not.toHaveBeenCalled();
  });

  it("ends a match 29 minutes ago live, and takes the stored time when the length is unknown", async () => {
    const live = await resolveVerdict(MATCH_ID, LIVE_MAX_AGE_MS, context({}, { ...RECORD, ...endedAgo(29 * MINUTE) }));
    expect(live.result?.matchId).toBe(MATCH_ID);
    const stored = { ...RECORD, matchDuration: undefined, storedAt: NOW - 14 * MINUTE };
    expect((await resolveVerdict(MATCH_ID, CATCH_UP_MAX_AGE_MS, context({}, stored))).result).not.toBeNull();
  });

  it("takes the win from the record before the backend", async () => {
    const lost = { ...RECORD, amberHandWon: false };
    expect((await resolveVerdict(MATCH_ID, LIVE_MAX_AGE_MS, context({}, lost))).result?.won).toBe(false);
    const unknown = { ...RECORD, amberHandWon: null };
    expect((await resolveVerdict(MATCH_ID, LIVE_MAX_AGE_MS, context({}, unknown))).result?.won).toBe(true);
  });
});

describe("claiming the screen", () => {
  function setup(over: Partial<TriggerDeps> = {}, readRecord: ResolveContext["readRecord"] = async () => RECORD) {
    const shown: Array<{ id: string; animate: boolean }> = [];
    let mode: ResolveContext["mode"] = "animated";
    const deps: TriggerDeps = {
      context: () => ({ ...context({ readRecord }), mode }),
      now: () => NOW,
      listPlayed: async () => [],
      readLastShown: async () => null,
      writeLastShown: vi.fn(async () => null),
      show: (result, animate) => shown.push({ id: result.matchId, animate }),
      ...over,
    };
    return { trigger: new VerdictTrigger(deps), shown, deps, setMode: (m: typeof mode) => (mode = m) };
  }
  const available = (id: string) => ({ match_id: id, status: "available" });

  it("opens one verdict at a time and skips a second match for good", async () => {
    const { trigger, shown, deps } = setup();
    await trigger.onMatchStatus(available(MATCH_ID));
    await trigger.onMatchStatus(available("97000124"));
    expect(console.info).toHaveBeenCalledWith(
      `[verdict] skipping match 97000124 (live) — match ${MATCH_ID} already owns the screen`,
    );
    trigger.dismiss();
    await trigger.onMatchStatus(available("97000124"));
    await trigger.onMatchStatus(available(MATCH_ID));
    expect(shown).toEqual([{ id: MATCH_ID, animate: true }]);
    expect(deps.writeLastShown).toHaveBeenCalledWith(MATCH_ID);
    expect(console.info).toHaveBeenCalledWith(`[verdict] opening for match ${MATCH_ID} (live: status -> available)`);
  });

  it("tries a passing refusal again on the next event, never a permanent one", async () => {
    let record: MatchRecord | null = null;
    const reads = vi.fn(async () => record);
    const { trigger, shown } = setup({}, reads);
    await trigger.onMatchStatus(available(MATCH_ID));
    record = RECORD;
    await trigger.onMatchStatus(available(MATCH_ID));
    expect(shown.map((s) => s.id)).toEqual([MATCH_ID]);

    record = { ...RECORD, matchId: "97000125", spectated: true };
    trigger.dismiss();
    await trigger.onMatchStatus(available("97000125"));
    await trigger.onMatchStatus(available("97000125"));
    expect(reads).toHaveBeenCalledTimes(3);
  });

  it("ignores other statuses, releases a match resolved after unmounting, and shows 'instant' without animation", async () => {
    const { trigger, shown } = setup();
    await trigger.onMatchStatus({ match_id: MATCH_ID, status: "deadlock_ingested" });
    await trigger.onMatchStatus({ status: "available" });
    const pending = trigger.onMatchStatus(available(MATCH_ID));
    trigger.unmount();
    await pending;
    expect(shown).toEqual([]);
    expect(trigger.claims.has(MATCH_ID)).toBe(false);

    const second = setup();
    second.setMode("instant");
    await second.trigger.onMatchStatus(available(MATCH_ID));
    expect(second.shown).toEqual([{ id: MATCH_ID, animate: false }]);
  });

  it.each([
    ["the same id stored as a number", false, [RECORD], 97000123],
    ["the same id stored as text", false, [RECORD], MATCH_ID],
    ["a stored value that is neither text nor a number", true, [RECORD], { id: MATCH_ID }],
    ["no stored value", true, [RECORD], null],
    ["a newest match not yet available", false, [{ ...RECORD, status: "deadlock_ingested" }], null],
    ["a match that ended 16 minutes ago", false, [{ ...RECORD, ...endedAgo(16 * MINUTE) }], null],
    ["no played match", false, [], null],
  ])("catch-up with %s opens: %s", async (_name, opens, records, stored) => {
    const readRecord = vi.fn(async () => (records as MatchRecord[])[0] ?? null);
    const { trigger, shown } = setup({ listPlayed: async () => records as MatchRecord[], readLastShown: async () => stored }, readRecord);
    await trigger.catchUp();
    expect(shown.length).toBe(opens ? 1 : 0);
    if (opens) expect(console.info).toHaveBeenCalledWith(`[verdict] opening for match ${MATCH_ID} (catch-up: ended 5 min ago)`);
    // Nothing is resolved for a match that does not qualify.
    if (!opens) expect(readRecord).not.toHaveBeenCalled();
  });

  it("lets only the first of live and catch-up claim the same match", async () => {
    const { trigger, shown } = setup({ listPlayed: async () => [RECORD] });
    await Promise.all([trigger.onMatchStatus(available(MATCH_ID)), trigger.catchUp()]);
    expect(shown.length).toBe(1);
  });
});

describe("the five reads", () => {
  it("reads the match four times, 1500 ms apart, while it has no players", async () => {
    vi.useFakeTimers();
    const at: Array<{ path: string | null; t: number }> = [];
    const start = Date.now();
    const request = vi.fn(async (path: string | null) => {
      at.push({ path, t: Date.now() - start });
      return path?.startsWith("/match/") ? { players: [] } : null;
    });
    const done = fetchVerdictReplies(MATCH_ID, ACCOUNT, 1, { request });
    await vi.advanceTimersByTimeAsync(6000);
    const replies = await done;
    const matchReads = at.filter((r) => r.path === `/match/${MATCH_ID}`);
    expect(matchReads.map((r) => r.t)).toEqual([0, 1500, 3000, 4500]);
    expect(replies.match).toEqual({ players: [] });
    expect(at.filter((r) => r.path !== `/match/${MATCH_ID}`).map((r) => r.path).sort()).toEqual(
      [
        `/profile/${ACCOUNT}/match/${MATCH_ID}/pp-breakdown`,
        `/profile/hero-pp-history/${ACCOUNT}/1?version=3&forMatch=${MATCH_ID}`,
        `/profile/${ACCOUNT}/valve-rank?forMatch=${MATCH_ID}`,
        `/profile/hero-performances/${ACCOUNT}?version=3&forMatch=${MATCH_ID}`,
      ].sort(),
    );
    // All five start at once.
    expect(at.slice(0, 5).every((r) => r.t === 0)).toBe(true);
  });

  it("stops at the first reply with players", async () => {
    const request = vi.fn(async (path: string | null) => (path?.startsWith("/match/") ? MATCH : null));
    await fetchVerdictReplies(MATCH_ID, ACCOUNT, 1, { request, sleep: () => Promise.reject(new Error("no wait")) });
    expect(request.mock.calls.filter(([path]) => path === `/match/${MATCH_ID}`).length).toBe(1);
  });
});

describe("building the verdict", () => {
  const build = (replies: Partial<VerdictReplies> = {}, recordWon: boolean | null = true) =>
    buildVerdictResult({
      replies: { ...REPLIES, ...replies },
      matchId: MATCH_ID,
      accountId: ACCOUNT,
      playerName: "Steam Me",
      hero: VERDICT_HERO,
      recordWon,
    });

  it("places the player within the team and the lobby, deaths lower first", () => {
    const result = build()!;
    const places = Object.fromEntries(result.stats.map((s) => [s.key, [s.numeric, s.teamPlace, s.overallPlace]]));
    expect(places).toEqual({
      souls: [31000, 2, 3],
      kills: [12, 1, 2],
      // 2 deaths against teammates with 2, 5, 7, 6 and 4; a Sapphire player died once.
      deaths: [2, 1, 2],
      assists: [10, 2, 2],
      playerDamage: [42000, 1, 2],
      objectiveDamage: [9000, 1, 1],
      totalHealing: [3000, 1, 1],
    });
    expect(result.stats.find((s) => s.key === "deaths")?.lowerIsBetter).toBe(true);
    // Teams given as names and as the game's 0 and 1 count alike.
    expect(result.teamSize).toBe(6);
    expect(result.placement).toEqual({ actual: 2, lobbySize: 12 });
    expect(result.hero).toEqual({
      id: 1,
      name: "Infernus",
      slug: "inferno",
      styleColor: "9D2C2B",
      uiColor: "rgb(230, 120, 60)",
      gloatUrl: "https://assets-bucket.community.test/heroes/inferno_gloat.png",
      backdropUrl: "https://assets-bucket.community.test/heroes/inferno_bg.webp",
    });
    expect(result.durationSeconds).toBe(1925);
  });

  it("reads the points of the account and the hero from a calculated breakdown", () => {
    const result = build()!;
    expect(result.ppEra).toBe(3);
    // 2460 BP: tier 4, subrank 3.
    expect(result.pp).toEqual({ era: 3, before: 1180, after: 1230, impact: 50.456, performedAsPp: 2460, performedAsRankNumber: 43 });
    expect(result.heroPp).toEqual({ era: 3, before: 1000, after: 1040, impact: 40 });
    expect(result.calibration).toEqual({ account: null, hero: null });
  });

  it("reads both calibrations when the account and the hero are still calibrating", () => {
    const result = build({ breakdown: { status: "no_calibration" }, heroHistory: null })!;
    expect(result.pp).toBeNull();
    expect(result.heroPp).toBeNull();
    // 750 BP without a rank number from the backend: rank 16.
    expect(result.calibration.account).toEqual({ matches: 12, threshold: 50, ppScore: 750, rankNumber: 16 });
    expect(result.calibration.hero).toEqual({ matches: 3, threshold: 10, ppScore: 850, rankNumber: 21 });
  });

  it.each([
    ["account", "a finished calibration", { standing: { pp: { ...STANDING.pp, calibrationMatches: 50 } } }],
    ["account", "a standing without a threshold", { standing: { pp: { calibrationMatches: 3 } } }],
    ["hero", "a calibrated hero", { heroStanding: { ...HERO_STANDING, newHeroPerformances: { "1": { calibrated: true } } } }],
    ["hero", "a street brawl (PP era)", { breakdown: { status: "no_calibration", isStreetBrawl: true } }],
  ] as const)("has no %s calibration bar for %s", (which, _name, replies) => {
    const result = build({ breakdown: { status: "calibration_match" }, heroHistory: null, ...replies });
    expect(result?.calibration[which]).toBeNull();
  });

  it("takes a PP-era street brawl from the breakdown and the rank it gives", () => {
    const result = build({ breakdown: { ...BREAKDOWN, isStreetBrawl: true }, heroHistory: HERO_HISTORY })!;
    expect(result.pp?.era).toBe(2);
    // 2460 PP: index 24, tier 4 subrank 6.
    expect(result.pp?.performedAsRankNumber).toBe(46);
  });

  it.each([
    ["the player is missing", { match: { ...MATCH, players: MATCH.players.slice(1) } }, true],
    ["the MVP score is 0", { match: { ...MATCH, players: [{ ...MATCH.players[0], mvpScore: 0 }, ...MATCH.players.slice(1)] } }, true],
    ["no win is known anywhere", { match: { ...MATCH, amberHandWon: undefined } }, null],
  ] as const)("gives no verdict when %s", (_name, replies, recordWon) => {
    expect(build(replies as Partial<VerdictReplies>, recordWon)).toBeNull();
  });

  it("takes the win from the backend when the record has none", () => {
    expect(build({}, null)?.won).toBe(true);
    expect(build({ match: { ...MATCH, amberHandWon: false } }, null)?.won).toBe(false);
  });
});

describe("number forms and the rank bar", () => {
  it.each([
    [640, "640"],
    [999.4, "999"],
    [2460, "2.5k"],
    [-2460, "-2.5k"],
    [31000, "31k"],
  ])("%s reads %s in compact form", (value, text) => expect(compactNumber(value)).toBe(text));

  it("writes plain, signed and ordinal forms", () => {
    expect(plainNumber(31000.4)).toBe("31,000");
    expect([signedNumber(50.456, 2), signedNumber(-3.04, 1), signedNumber(0, 2)]).toEqual(["+50.46", "-3.0", "0.00"]);
    expect([1, 2, 3, 4, 11, 12, 13, 21, 22, 23, 101, 111, 112].map(ordinal)).toEqual([
      "1st", "2nd", "3rd", "4th", "11th", "12th", "13th", "21st", "22nd", "23rd", "101st", "111th", "112th",
    ]);
  });

  it.each([
    ["a rank up from 1180 to 1230 PP", 1180, 1230, { rankBefore: 25, rankAfter: 26, next: 31, low: 0.8, high: 1, loss: false }],
    ["a gain within the rank", 1110, 1160, { rankBefore: 25, rankAfter: 25, next: 26, low: 0.1, high: 0.6, loss: false }],
    ["a rank down from 1230 to 1180 PP", 1230, 1180, { rankBefore: 26, rankAfter: 25, next: 26, low: 0.8, high: 1, loss: true }],
  ])("%s", (_name, before, after, expected) => {
    const g = rankBarGeometry(before, after, "PP");
    expect({ ...g, low: Number(g.low.toFixed(6)), high: Number(g.high.toFixed(6)) }).toMatchObject(expected);
  });
});
