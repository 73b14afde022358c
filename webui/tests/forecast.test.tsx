import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import {
  clearForecastCache,
  forecastRun,
  MAX_PROBES,
  SLICE_SECONDS,
  type ForecastRequest,
  type Shown,
} from "../src/pages/lobby/forecast/forecastLoader";
import {
  EffectiveClock,
  formatForecastValue,
  positionOf,
  rankTierOf,
  valueAtPosition,
} from "../src/pages/lobby/forecast/forecastMath";
import { LiveForecastPanel, type LiveForecastPanelProps } from "../src/pages/lobby/forecast/LiveForecastPanel";
import { TierTrack } from "../src/pages/lobby/forecast/TierTrack";
import { lobbyRosterOf } from "../src/pages/lobby/roster";
import type { PlayerData } from "../src/services/types";
import { flush, installFakeShell, removeFakeShell } from "./fakeShell";
import { heroesById } from "./fixtures/heroes";
import { livePlayer, LOCAL_ACCOUNT, MATCH_SEATS, steamOf } from "./lobbyFixtures";

const shell = installFakeShell();
beforeEach(() => {
  shell.reset();
  clearForecastCache();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});
afterAll(() => removeFakeShell());

describe("effective match time", () => {
  it("takes pauses out, and starts again when the clock drops", () => {
    const clock = new EffectiveClock();
    const at = (seconds: number, paused: boolean) => {
      clock.update(seconds, paused);
      return clock.effective(seconds, paused);
    };
    expect(at(590, false)).toBe(590);
    expect(at(600, true)).toBe(600);
    expect(at(630, true)).toBe(600);
    expect(at(660, false)).toBe(600);
    expect(at(700, false)).toBe(640);
    // A small step back is no new match.
    expect(at(697, false)).toBe(637);
    expect(at(900, false)).toBe(840);
    expect(at(30, false)).toBe(30);
    expect(clock.effective(null, false)).toBeNull();
  });
});

describe("positions and values", () => {
  const deaths = { poor: 10, baseline: 6, exceptional: 2 };
  const kills = { poor: 2, baseline: 6, exceptional: 12 };
  it.each([
    ["deaths 4, lower is better", 4, deaths, true, 75],
    ["deaths 8", 8, deaths, true, 25],
    ["kills at the baseline", 6, kills, false, 50],
    ["kills 9", 9, kills, false, 75],
    ["kills 0, held at -6", 0, kills, false, -6],
    ["kills 40, held at 106", 40, kills, false, 106],
    ["baseline equal to exceptional, above it", 7, { poor: 2, baseline: 6, exceptional: 6 }, false, 100],
    ["poor equal to baseline, below it", 5, { poor: 6, baseline: 6, exceptional: 9 }, false, 0],
    ["a missing bound", 9, { poor: 2, baseline: 6 }, false, 50],
    ["no value", null, kills, false, 50],
  ])("%s → %d", (_name, value, bounds, lower, expected) => {
    expect(positionOf(value, bounds, lower)).toBeCloseTo(expected, 6);
  });

  it("reads the value needed at a position", () => {
    expect(valueAtPosition(kills, 22.5)).toBeCloseTo(2 + (22.5 / 50) * 4);
    expect(valueAtPosition(kills, 86.5)).toBeCloseTo(6 + (36.5 / 50) * 6);
    expect(valueAtPosition({ poor: 1 }, 60)).toBeNull();
  });

  it.each([
    [null, "-"],
    [42.4, "42"],
    [999.6, "1000"],
    [1234, "1.2k"],
    [9960, "10.0k"],
    [12345, "12k"],
    [-15600, "-16k"],
  ])("formats %s as %s", (value, text) => {
    expect(formatForecastValue(value)).toBe(text);
  });

  it("asks for tier 7 without a lobby rank, else the rank's tier held between 1 and 11", () => {
    expect([null, 5, 64, 116, 130].map(rankTierOf)).toEqual([7, 1, 6, 11, 11]);
  });
});

describe("tier track", () => {
  const bounds = { poor: 2, baseline: 6, exceptional: 12 };
  it("shows a position beyond the scale as over, with the S band full and its window", () => {
    render(<TierTrack label="Kills" position={106} current={40} bounds={bounds} />);
    const track = document.querySelector(".tier-track") as HTMLElement;
    expect(track.className).toContain("tier-track--over");
    expect(track.dataset.band).toBe("S");
    expect((track.querySelector(".tier-track__strip") as HTMLElement).style.transform).toBe("translateX(-50%)");
    expect(track.querySelector(".tier-track__value")?.textContent).toBe("40");
    // Thresholds above every band but E.
    expect(Array.from(track.querySelectorAll(".tier-track__threshold")).map((t) => t.textContent)).toEqual(["", "4", "5", "7", "9", "10"]);
  });

  it("opens its table of thresholds on keyboard focus", async () => {
    render(<TierTrack label="Deaths" position={75} current={4} bounds={{ poor: 10, baseline: 6, exceptional: 2 }} lowerIsBetter />);
    await act(async () => fireEvent.focus(document.querySelector(".hover-tooltip__trigger") as HTMLElement));
    const tooltip = screen.getByRole("tooltip");
    expect(tooltip.textContent).toContain("Deaths (lower is better)");
    expect(tooltip.textContent).toContain("Value needed to reach each tier");
    expect((document.querySelector(".tier-track") as HTMLElement).dataset.band).toBe("A");
  });

  it("without a position: no band, the slate accent, no value", () => {
    render(<TierTrack label="Assists" position={null} current={null} bounds={null} />);
    const track = document.querySelector(".tier-track") as HTMLElement;
    expect(track.className).toContain("tier-track--empty");
    expect(track.style.getPropertyValue("--track-accent")).toBe("#4a5568");
    expect(track.querySelector(".tier-track__value")?.textContent).toBe("");
  });
});

const STATS = {
  kills: { poor: 2, baseline: 5, exceptional: 9, markerPct: 50 },
  deaths: { poor: 8, baseline: 5, exceptional: 2, markerPct: 50 },
  assists: { poor: 3, baseline: 7, exceptional: 12, markerPct: 50 },
  soulsPerMin: { poor: 500, baseline: 700, exceptional: 900, markerPct: 50 },
  damagePerMin: { poor: 400, baseline: 800, exceptional: 1300, markerPct: 50 },
  objectiveDmgPerMin: { poor: 50, baseline: 150, exceptional: 300, markerPct: 62 },
};

// A backend whose data covers the match up to `covered` seconds.
function backend(covered: number) {
  const asked: ForecastRequest[] = [];
  const fetch = async (body: ForecastRequest) => {
    asked.push(body);
    return body.gameTimeSeconds <= covered ? { stats: STATS, coveredBy: body.gameTimeSeconds } : { stats: {} };
  };
  return { asked, fetch };
}

describe("forecast runs", () => {
  const request = (seconds: number): ForecastRequest => ({
    heroId: 1,
    rankTier: 6,
    gameTimeSeconds: seconds,
    currentMetrics: { kills: 1, deaths: 0, assists: 0, souls_per_min: 0, dmg_per_min: 0, dmg_taken_per_min: 0, obj_dmg: 0 },
    localPlayerPp: null,
    lobbyAvgPp: null,
  });
  const run = async (seconds: number, fetch: (b: ForecastRequest) => Promise<unknown>, shown: Shown = { reply: null, frozen: false }) => {
    let result = shown;
    await forecastRun({ key: "1:6", request: () => request(seconds), shown: () => result, show: (s) => (result = s), wanted: () => true, fetch });
    return result;
  };

  it.each([0, 3, 7, 13])("finds the last covered slice (%i) within ten probes and shows it frozen", async (slice) => {
    const { asked, fetch } = backend((slice + 1) * SLICE_SECONDS);
    const shown = await run(3000, fetch);
    expect(shown.frozen).toBe(true);
    expect(shown.reply?.coveredBy).toBe((slice + 1) * SLICE_SECONDS);
    expect(asked.length - 1).toBeLessThanOrEqual(MAX_PROBES);
  });

  it("keeps what it shows, frozen, without a search, once the backend runs out of data", async () => {
    const { asked, fetch } = backend(0);
    const earlier = { reply: { stats: STATS }, frozen: false };
    const shown = await run(3000, fetch, earlier);
    expect(shown).toEqual({ reply: earlier.reply, frozen: true });
    expect(asked).toHaveLength(1);
  });

  it("ends at its first failed request: a dead backend costs one request", async () => {
    const fetch = vi.fn(async () => null);
    expect(await run(3000, fetch)).toEqual({ reply: null, frozen: false });
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it("drops a run whose inputs changed while it asked", async () => {
    let wanted = true;
    let shown: Shown = { reply: null, frozen: false };
    await forecastRun({
      key: "1:6",
      request: () => request(600),
      shown: () => shown,
      show: (s) => (shown = s),
      wanted: () => wanted,
      fetch: async () => {
        wanted = false;
        return { stats: STATS };
      },
    });
    expect(shown.reply).toBeNull();
  });
});

describe("live forecast panel", () => {
  const roster = lobbyRosterOf(MATCH_SEATS.map((seat) => livePlayer({ ...seat, kills: seat.local ? 6 : 0, net_worth: 14000, hero_damage: 16000 }))).bySlot;
  const props = (fields: Partial<LiveForecastPanelProps>): LiveForecastPanelProps => ({
    inGame: true,
    streetBrawl: false,
    roster,
    profiles: {},
    localSteamId: steamOf(LOCAL_ACCOUNT),
    heroesById: heroesById(),
    clock: 600,
    paused: false,
    ...fields,
  });
  const tracks = () => Array.from(document.querySelectorAll(".tier-track")).map((t) => (t as HTMLElement).dataset.label);

  it("asks for the hero at tier 7 without a lobby rank, and draws the six tracks", async () => {
    const { asked, fetch } = backend(5000);
    render(<LiveForecastPanel {...props({ fetch })} />);
    await act(flush);
    expect(asked).toHaveLength(1);
    expect(Object.keys(asked[0]).sort()).toEqual(["currentMetrics", "gameTimeSeconds", "heroId", "lobbyAvgPp", "localPlayerPp", "rankTier"]);
    expect(asked[0]).toMatchObject({ heroId: 1, rankTier: 7, gameTimeSeconds: 600, localPlayerPp: null, lobbyAvgPp: null });
    expect(asked[0].currentMetrics).toEqual({ kills: 6, deaths: 0, assists: 0, souls_per_min: 1400, dmg_per_min: 1600, dmg_taken_per_min: 0, obj_dmg: 0 });
    expect(tracks()).toEqual(["Kills", "Deaths", "Assists", "Souls / min", "Damage / min", "Obj. Dmg / min"]);
    expect(screen.getByText("Infernus")).toBeTruthy();
    expect(screen.getByText("Unranked")).toBeTruthy();
    expect(document.querySelector('[aria-label="Targets frozen"]')).toBeNull();
  });

  it("uses the lobby's rank and PP, and asks again when they change", async () => {
    const { asked, fetch } = backend(5000);
    const profiles: Record<string, PlayerData> = {};
    for (const [i, seat] of MATCH_SEATS.entries())
      profiles[String(seat.account)] = { accountId: String(seat.account), estimatedRankNumber: 64, ppScore: 2000 + i * 100, valveRankNumber: 64 } as PlayerData;
    const view = render(<LiveForecastPanel {...props({ fetch })} />);
    await act(flush);
    view.rerender(<LiveForecastPanel {...props({ fetch, profiles })} />);
    await act(flush);
    expect(asked.map((a) => [a.rankTier, a.localPlayerPp, a.lobbyAvgPp])).toEqual([
      [7, null, null],
      [6, 2000, 2550],
    ]);
  });

  it("warms up in the first minute, and explains itself outside a match and in Street Brawl", async () => {
    const { fetch } = backend(5000);
    const view = render(<LiveForecastPanel {...props({ fetch, clock: 40 })} />);
    await act(flush);
    expect(screen.getByText("Collecting match data")).toBeTruthy();
    expect(tracks()).toEqual([]);
    view.rerender(<LiveForecastPanel {...props({ fetch, streetBrawl: true })} />);
    expect(screen.getByText("This data isn't available for Street Brawl games at the moment.")).toBeTruthy();
    expect((document.querySelector(".explained-gauge") as HTMLElement).dataset.active).toBe("C");
  });

  it("shows a match past the data frozen; the targets survive the page and go with the match", async () => {
    const covered = backend(1980);
    const first = render(<LiveForecastPanel {...props({ fetch: covered.fetch, clock: 3000 })} />);
    await act(flush);
    expect(document.querySelector('[aria-label="Targets frozen"]')).not.toBeNull();
    expect(covered.asked.at(-1)?.gameTimeSeconds).toBe(1980);
    expect(covered.asked.length - 1).toBeLessThanOrEqual(MAX_PROBES);
    first.unmount();

    // Back on the page: the frozen targets at once, and the run's one
    // request finds nothing new, so no search.
    const again = backend(0);
    render(<LiveForecastPanel {...props({ fetch: again.fetch, clock: 3010 })} />);
    expect(tracks()).toHaveLength(6);
    expect(document.querySelector('[aria-label="Targets frozen"]')).not.toBeNull();
    await act(flush);
    expect(again.asked).toHaveLength(1);
    cleanup();

    // The match ends: the cache empties.
    render(<LiveForecastPanel {...props({ fetch: again.fetch, inGame: false })} />);
    cleanup();
    render(<LiveForecastPanel {...props({ fetch: async () => null })} />);
    expect(tracks()).toEqual([]);
  });

  it("waits for the lobby's profiles before it asks", async () => {
    const { asked, fetch } = backend(5000);
    const view = render(<LiveForecastPanel {...props({ fetch, ready: false })} />);
    await act(flush);
    expect(asked).toHaveLength(0);
    view.rerender(<LiveForecastPanel {...props({ fetch, ready: true })} />);
    await act(flush);
    expect(asked).toHaveLength(1);
  });
});
