import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { buildVerdictResult } from "../src/pages/verdict/buildResult";
import { PostMatchVerdict } from "../src/pages/verdict/PostMatchVerdict";
import { VerdictBoundary } from "../src/pages/verdict/VerdictBoundary";
import { VerdictScreen } from "../src/pages/verdict/VerdictScreen";
import type { VerdictResult } from "../src/pages/verdict/types";
import { frameListenerCount } from "../src/services/frameTicker";
import { LiveFeed } from "../src/services/live";
import { UserPreferences } from "../src/services/prefs";
import type { PortraitEnvironment } from "../src/workers/portraitRoad";
import { fakeShellForEachTest, flush } from "./fakeShell";
import { mountWithProviders } from "./pageProviders";
import {
  ACCOUNT,
  BREAKDOWN,
  HERO_HISTORY,
  HERO_STANDING,
  MATCH,
  MATCH_ID,
  RECORD,
  REPLIES,
  STANDING,
  VERDICT_HERO,
} from "./fixtures/verdict/replies";

const shell = fakeShellForEachTest({
  tearDown: () => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  },
});
beforeEach(() => {
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  // jsdom draws nothing; the backdrop then stays empty.
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
});

const RESULT: VerdictResult = buildVerdictResult({
  replies: REPLIES,
  matchId: MATCH_ID,
  accountId: ACCOUNT,
  playerName: "Steam Me",
  hero: VERDICT_HERO,
  recordWon: true,
})!;

// A portrait treatment that never finishes: the frame stays empty.
const pendingPortrait: PortraitEnvironment = {
  loadImage: () => new Promise(() => {}),
  offThread: () => false,
  createImageBitmap: () => new Promise(() => {}),
  startWorker: () => {
    throw new Error("no worker here");
  },
  createCanvas: () => document.createElement("canvas"),
};

function openScreen(animate: boolean, result = RESULT) {
  const onClose = vi.fn();
  const view = render(
    <>
      <button type="button">before</button>
      <VerdictScreen result={result} animate={animate} onClose={onClose} portraitEnv={pendingPortrait} />
    </>,
  );
  return { view, onClose };
}

const shownParts = (container: HTMLElement) =>
  ["verdict-header", "verdict-stats", "verdict-grade", "verdict-grade__verdict", "verdict-performed", "verdict-bars"].filter(
    (name) => container.querySelector(`.${name}.is-shown`) !== null,
  );
const ALL_PARTS = ["verdict-header", "verdict-stats", "verdict-grade", "verdict-grade__verdict", "verdict-performed", "verdict-bars"];

describe("the verdict screen", () => {
  it("shows every part at once without animation, with the grade's label and no Skip or Replay", () => {
    const { view } = openScreen(false);
    expect(shownParts(view.container)).toEqual(ALL_PARTS);
    expect(screen.getByText("Victory")).toBeTruthy();
    expect(view.container.querySelector(".verdict-header__meta")?.textContent).toBe("Infernus / 32:05 / Steam Me");
    const lines = [...view.container.querySelectorAll(".verdict-stat.is-shown")];
    expect(lines.map((l) => l.querySelector(".verdict-stat__label")?.textContent)).toEqual([
      "Souls", "Kills", "Deaths", "Assists", "Player Damage", "Objective Damage", "Total Healing",
    ]);
    expect(lines.map((l) => l.querySelector(".verdict-stat__value")?.textContent)).toEqual([
      "31k", "12", "2", "10", "42k", "9.0k", "3.0k",
    ]);
    expect(screen.getByRole("img", { name: "Grade A, Excellent. MVP score 82.3. Placed 2 of 12." })).toBeTruthy();
    expect(view.container.querySelector(".verdict-grade__description")?.textContent).toBe("Excellent / Top 6.1%");
    expect(view.container.querySelector(".verdict-stats__head")?.textContent).toBe("Team of 6Lobby of 12");
    expect(screen.getByRole("region", { name: "Match statistics" })).toBeTruthy();
    expect(view.container.querySelector(".verdict-performed__points")?.textContent).toBe("2.5k");
    const bars = [...view.container.querySelectorAll(".rank-bar")].map((bar) => [
      bar.querySelector(".rank-bar__label")?.textContent,
      bar.querySelector(".rank-bar__value")?.textContent,
      bar.querySelector(".rank-bar__impact")?.textContent,
    ]);
    expect(bars).toEqual([
      ["PP score", "1,230", "+50.46"],
      ["Hero PP / Infernus", "1,040", "+40.0"],
    ]);
    expect(screen.queryByRole("button", { name: "Skip" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Replay" })).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Close" }));
  });

  it("reveals its stages on the shared ticker and clears them all when closed", () => {
    vi.useFakeTimers();
    const { view, onClose } = openScreen(true);
    const at = (ms: number) => act(() => vi.advanceTimersByTime(ms));
    at(20);
    expect(shownParts(view.container)).toEqual([]);
    at(600);
    expect(shownParts(view.container)).toEqual(["verdict-header"]);
    at(420);
    // The first line at the stats stage, each next one 105 ms later.
    expect(view.container.querySelectorAll(".verdict-stat.is-shown").length).toBe(1);
    at(210);
    expect(view.container.querySelectorAll(".verdict-stat.is-shown").length).toBe(3);
    at(1480);
    expect(view.container.querySelector(".verdict")?.classList.contains("is-hushed")).toBe(true);
    expect(shownParts(view.container)).toEqual(["verdict-header", "verdict-stats"]);
    at(40);
    expect(shownParts(view.container)).toEqual(["verdict-header", "verdict-stats", "verdict-grade"]);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    view.unmount();
    expect(frameListenerCount()).toBe(0);
  });

  it("skips to the end, replays from the start, and leaves no frame running after unmounting", () => {
    vi.useFakeTimers();
    const { view } = openScreen(true);
    act(() => vi.advanceTimersByTime(700));
    fireEvent.click(screen.getByRole("button", { name: "Skip" }));
    expect(shownParts(view.container)).toEqual(ALL_PARTS);
    expect(view.container.querySelectorAll(".verdict-stat.is-shown").length).toBe(7);
    fireEvent.click(screen.getByRole("button", { name: "Replay" }));
    act(() => vi.advanceTimersByTime(20));
    expect(shownParts(view.container)).toEqual([]);
    act(() => vi.advanceTimersByTime(5000));
    expect(shownParts(view.container)).toEqual(ALL_PARTS);
    view.unmount();
    expect(frameListenerCount()).toBe(0);
  });

  it("returns the focus to where it was when it closes", () => {
    render(<button type="button">before</button>);
    const before = screen.getByRole("button", { name: "before" });
    before.focus();
    const view = render(<VerdictScreen result={RESULT} animate={false} onClose={() => {}} portraitEnv={pendingPortrait} />);
    expect(document.activeElement?.textContent).toBe("Close");
    view.unmount();
    expect(document.activeElement).toBe(before);
  });

  it("shows calibration bars in place of the points bars", () => {
    const calibrating = buildVerdictResult({
      replies: { ...REPLIES, breakdown: { status: "no_calibration" }, heroHistory: null },
      matchId: MATCH_ID,
      accountId: ACCOUNT,
      playerName: null,
      hero: VERDICT_HERO,
      recordWon: false,
    })!;
    const { view } = openScreen(false, calibrating);
    expect(screen.getByText("Defeat")).toBeTruthy();
    expect(view.container.querySelector(".verdict-header__meta")?.textContent).toBe("Infernus / 32:05");
    expect(view.container.querySelector(".verdict-performed")).toBeNull();
    const bars = [...view.container.querySelectorAll(".rank-bar--calibrating")].map((bar) => [
      bar.querySelector(".rank-bar__value")?.textContent,
      bar.querySelector(".rank-bar__end > span:last-child")?.textContent,
      bar.querySelector(".rank-bar__end--next")?.textContent,
    ]);
    expect(bars).toEqual([
      ["12/50", "Initiate VI / 750", "38 games to go"],
      ["3/10", "Seeker I / 850", "7 games to go"],
    ]);
  });
});

describe("a verdict that fails to render", () => {
  it("logs, closes itself and shows nothing", () => {
    const onFail = vi.fn();
    const Broken = () => {
      throw new Error("no stats");
    };
    const view = render(
      <VerdictBoundary onFail={onFail}>
        <Broken />
      </VerdictBoundary>,
    );
    expect(view.container.innerHTML).toBe("");
    expect(onFail).toHaveBeenCalledTimes(1);
    expect(console.error).toHaveBeenCalledWith("[verdict] post-match screen failed to render", expect.any(Error));
  });
});

describe("the post-match verdict in the frame", () => {
  const replyFor: Record<string, unknown> = {
    [`/match/${MATCH_ID}`]: MATCH,
    [`/profile/${ACCOUNT}/match/${MATCH_ID}/pp-breakdown`]: BREAKDOWN,
    [`/profile/hero-pp-history/${ACCOUNT}/1?version=3&forMatch=${MATCH_ID}`]: HERO_HISTORY,
    [`/profile/${ACCOUNT}/valve-rank?forMatch=${MATCH_ID}`]: STANDING,
    [`/profile/hero-performances/${ACCOUNT}?version=3&forMatch=${MATCH_ID}`]: HERO_STANDING,
  };
  const ended = () => ({ ...RECORD, storedAt: Date.now() - 300_000, playedAt: Date.now() - 300_000 - 1925_000 });

  async function mount(mode: string, settings: Record<string, unknown> = {}, played: unknown[] = [], feed = new LiveFeed()) {
    const all: Record<string, unknown> = { preferences: { general: { postMatchVerdict: mode } }, ...settings };
    shell.answer("app_setting_get", (args: Record<string, unknown> | undefined) => all[String(args?.key)] ?? null);
    await UserPreferences.load(true);
    shell.answer("match_history_get", () => ended());
    shell.answerMalformed("match_history_list_played", played);
    shell.answer("quillmarsh_get", (args: Record<string, unknown> | undefined) => JSON.stringify(replyFor[String(args?.path)] ?? null));
    return mountWithProviders(shell, <PostMatchVerdict feed={feed} />, { signedIn: true, heroes: [VERDICT_HERO], settings: all });
  }
  const settingWrites = () => shell.calls.filter((c) => c.cmd === "app_setting_set").map((c) => c.args);

  it("opens live when a match turns available and stores its id as text", async () => {
    const view = await mount("instant");
    await act(async () => shell.emit("match_status", { match_id: MATCH_ID, status: "available" }));
    await waitFor(() => expect(view.container.querySelector(".verdict")).not.toBeNull());
    expect(settingWrites()).toEqual([{ key: "verdict_last_shown_match", value: MATCH_ID }]);
    expect(view.container.querySelectorAll(".verdict-stat").length).toBe(7);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(view.container.querySelector(".verdict")).toBeNull();
    // Closed once, the match stays handled.
    await act(async () => shell.emit("match_status", { match_id: MATCH_ID, status: "available" }));
    await act(flush);
    expect(view.container.querySelector(".verdict")).toBeNull();
  });

  it("stays open in the hideout and closes when the next match starts", async () => {
    // The hideout's game rules read "GameInProgress" with no match id.
    const hideout = { game_phase: "GameInProgress", match_id: "0", game_mode: null, match_mode: null };
    const match = { game_phase: "GameInProgress", match_id: "98000001", game_mode: "Normal", match_mode: "Unranked" };
    const live = (state: unknown, seq: number) =>
      act(async () => shell.emit("live", { seq, v: 1, attached: true, in_match: true, players: [], match_state: state }));
    const view = await mount("instant");
    await live(hideout, 1);
    await act(async () => shell.emit("match_status", { match_id: MATCH_ID, status: "available" }));
    await waitFor(() => expect(view.container.querySelector(".verdict")).not.toBeNull());
    await live({ ...hideout }, 2);
    await act(flush);
    expect(view.container.querySelector(".verdict")).not.toBeNull();
    await live(match, 3);
    await waitFor(() => expect(view.container.querySelector(".verdict")).toBeNull());
    // Back in the hideout it stays closed: the match was shown.
    await live(hideout, 4);
    await act(flush);
    expect(view.container.querySelector(".verdict")).toBeNull();
  });

  it("never opens with the mode off", async () => {
    const view = await mount("off", {}, [ended()]);
    await act(async () => shell.emit("match_status", { match_id: MATCH_ID, status: "available" }));
    await act(flush);
    expect(view.container.querySelector(".verdict")).toBeNull();
    expect(shell.calls.some((c) => c.cmd === "match_history_get" || c.cmd === "match_history_list_played")).toBe(false);
  });

  it.each([
    ["opens by catch-up for a match never shown", null, true],
    ["does not open a match already shown", Number(MATCH_ID), false],
  ])("%s", async (_name, stored, opens) => {
    const view = await mount("animated", { verdict_last_shown_match: stored }, [ended()]);
    await act(flush);
    await act(flush);
    expect(view.container.querySelector(".verdict") !== null).toBe(opens);
    expect(shell.calls.some((c) => c.cmd === "match_history_list_played" && c.args?.limit === 1)).toBe(true);
  });
});
