import { beforeEach, describe, expect, it, vi } from "vitest";

import { gradeStyleKey, mvpGrade } from "../src/services/grades";
import { averageDisplayRank, initRankDisplay, normaliseRankMode, rankForDisplay, currentRankDisplay } from "../src/services/rankDisplay";
import {
  applyRankList,
  averageRank,
  badgeLayout,
  indexToRank,
  loadRankList,
  matchEra,
  nextRank,
  pointsAtRankStart,
  rankColor,
  rankFromPoints,
  rankName,
  rankProgress,
  rankToIndex,
  resetRankList,
  tierArt,
  darken,
} from "../src/services/ranks";
import { PreferenceStore } from "../src/services/prefs";
import { fakeShellForEachTest, flush } from "./fakeShell";

const shell = fakeShellForEachTest();
beforeEach(() => {
  resetRankList();
});

describe("rank arithmetic", () => {
  it.each([
    [16, 21],
    [115, 116],
    [116, null],
    [21, 22],
    [null, null],
  ])("after %s comes %s", (rank, next) => {
    expect(nextRank(rank)).toBe(next);
  });

  it.each([
    [650, "PP", 16],
    [99, "PP", 11],
    [6600, "PP", 116],
    [99999, "PP", 116],
    [799, "BP", 16],
    [800, "BP", 21],
    [9000, "BP", 116],
    [0, "PP", null],
    [-5, "BP", null],
  ] as const)("%i %s points are rank %s", (points, era, rank) => {
    expect(rankFromPoints(points, era)).toBe(rank);
  });

  it("starts each rank where its era says and measures the way to the next", () => {
    expect([11, 16, 21, 116].map((r) => pointsAtRankStart(r, "PP"))).toEqual([100, 600, 700, 6600]);
    expect([11, 16, 21].map((r) => pointsAtRankStart(r, "BP"))).toEqual([100, 600, 800]);
    expect(pointsAtRankStart(null)).toBe(0);
    expect(rankProgress(750, "BP")).toBeCloseTo(0.75);
    expect(rankProgress(6650, "PP")).toBe(1);
    expect(rankProgress(null)).toBe(1);
  });

  it("maps numbers to the 66 steps and back, clamping both ends", () => {
    expect([11, 16, 21, 116, 5, null].map((r) => rankToIndex(r))).toEqual([1, 6, 7, 66, 1, 1]);
    expect([1, 6, 7, 66, 0, -3].map(indexToRank)).toEqual([11, 16, 21, 116, 11, 11]);
  });

  it("averages over ranked numbers only, halves going up", () => {
    expect(averageRank([16, 21])).toBe(21);
    expect(averageRank([16, null, 5, 200, 21])).toBe(21);
    expect(averageRank([null, 3])).toBeNull();
  });

  it.each([
    [96446664, 1, "PP"],
    [96446665, 1, "BP"],
    [96446665, 4, "PP"],
    [0, 1, "PP"],
    [null, 1, "PP"],
    ["123456789", 1, "BP"],
  ] as const)("match %s in mode %s counts in %s", (id, mode, era) => {
    expect(matchEra(id, mode)).toBe(era);
  });
});

describe("rank names and colours", () => {
  it.each([
    [24, "Seeker IV"],
    [116, "Eternus VI"],
    [17, "Invalid Subrank 17"],
    [110, "Invalid Subrank 110"],
    [125, "Invalid Tier 12"],
    [5, ""],
    [0, "Unknown"],
    [null, "Unknown"],
  ])("%s is named %j", (rank, name) => {
    expect(rankName(rank)).toBe(name);
  });

  it("colours by tier, black for nothing; darkens the art colour for the outline", () => {
    expect(rankColor(24)).toBe("#514742");
    expect(rankColor(116)).toBe("#85C2D2");
    expect(rankColor(5)).toBe("#000");
    expect(rankColor(null)).toBe("#000");
    expect(darken("#5C8691", 0.65)).toBe("#3c575e");
    expect(darken(null, 0.65)).toBe("#000");
  });
});

describe("the public rank list", () => {
  const list = (names: Record<number, string>) =>
    Object.entries(names).map(([tier, name]) => ({
      tier: Number(tier),
      name,
      images: { large_webp: `https://art.test/${tier}.webp`, large: `https://art.test/${tier}.png` },
    }));

  it("uses a list's names that names tier 1, and its images", () => {
    applyRankList(list({ 1: "Novice", 2: "Seeker" }));
    expect(rankName(13)).toBe("Novice III");
    expect(tierArt(2)).toEqual({ webp: "https://art.test/2.webp", png: "https://art.test/2.png" });
  });

  it("ignores the names of a list from another game version but keeps its images", () => {
    applyRankList(list({ 1: "Initiate", 3: "Alchemist" }));
    expect(rankName(31)).toBe("Acolyte I");
    expect(tierArt(3).webp).toBe("https://art.test/3.webp");
  });

  it("falls back to the bucket's files for tiers without an image, and for a reply that is no list", () => {
    applyRankList({ not: "a list" });
    expect(rankName(11)).toBe("Initiate I");
    expect(tierArt(7)).toEqual({
      webp: "https://assets-bucket.community.test/assets-api-res/images/ranks/rank07_lg.webp",
      png: "https://assets-bucket.community.test/assets-api-res/images/ranks/rank07_lg.png",
    });
  });

  it("is asked once through http_get, and a failure leaves the table empty without a console line", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    shell.fail("http_get", "http_get: transport error");
    loadRankList();
    loadRankList();
    await flush();
    const asks = shell.calls.filter((c) => c.cmd === "http_get");
    expect(asks).toHaveLength(1);
    expect(asks[0].args).toEqual({ url: "https://assets.community.test/v1/assets/ranks" });
    expect(rankName(11)).toBe("Initiate I");
    expect(error).not.toHaveBeenCalled();
    error.mockRestore();
  });
});

describe("badge layout", () => {
  it("gives every tier the same visible height share rule and centres the numeral's font on the base", () => {
    const tier6 = badgeLayout(6, 4);
    expect(tier6.base).toBe(4);
    expect(tier6.height / tier6.base).toBeLessThanOrEqual(1.06);
    expect(tier6.marginTop).toBeCloseTo((1 - tier6.height / 4) * 0.79 * 4);
    // The width decides the base when given.
    const byWidth = badgeLayout(6, 4, tier6.width / 2);
    expect(byWidth.base).toBeCloseTo(2);
    // The art is moved so that the tier's visible box fills the badge.
    expect(tier6.artWidthPct).toBeCloseTo((100 / 78.2) * 100);
    expect(tier6.artLeftPct).toBeCloseTo((-10.1 / 78.2) * 100);
    // A tier without a box row uses the whole image.
    expect(badgeLayout(12, 4).artWidthPct).toBe(100);
  });
});

describe("MVP grades", () => {
  it.each([
    [57.45, "B-"],
    [96.55, "S+"],
    [89.95, "S-"],
    [9.94, "F"],
    [10, "E-"],
    [75, "A-"],
    [100, "S+"],
    [0, "F"],
  ])("%s is graded %s", (score, grade) => {
    expect(mvpGrade(score)?.grade).toBe(grade);
  });

  it("writes plus and minus into the style key", () => {
    expect(["S+", "C-", "F", "A"].map(gradeStyleKey)).toEqual(["splus", "cminus", "f", "a"]);
    expect(mvpGrade(null)).toBeNull();
  });
});

describe("rank display mode", () => {
  const players = (ranks: Array<number | null>) => ranks.map((r) => ({ valveRankNumber: r, estimatedRankNumber: r }));

  it("reads only the exact text pp as the PP ladder", () => {
    expect(["pp", "PP", "valve", undefined, 3].map(normaliseRankMode)).toEqual(["pp", "valve", "valve", "valve", "valve"]);
  });

  it("averages three Valve-ranked players as no rank, the same three PP-ranked as their average", () => {
    const team = players([16, 21, 24, null, 5]);
    expect(averageDisplayRank(team, "valve")).toEqual({ rank: null, count: 3 });
    expect(averageDisplayRank(team, "pp")).toEqual({ rank: 22, count: 3 });
    expect(averageDisplayRank(players([16, 21, 24, 26]), "valve").rank).toBe(23);
  });

  it("takes the Valve rank from valveDisplayRank when valveRankNumber is absent", () => {
    expect(rankForDisplay({ valveDisplayRank: 45, estimatedRankNumber: 33 }, "valve")).toBe(45);
    expect(rankForDisplay({ valveDisplayRank: 45, estimatedRankNumber: 33 }, "pp")).toBe(33);
    expect(rankForDisplay(null, "pp")).toBeNull();
  });

  it("applies the stored mode at start and follows later saves", async () => {
    const store = new PreferenceStore();
    shell.answer("app_setting_get", { general: { rankDisplay: "pp" } });
    await initRankDisplay(store);
    expect(currentRankDisplay()).toBe("pp");
    await store.set("general", "rankDisplay", "PP");
    expect(currentRankDisplay()).toBe("valve");
  });
});
