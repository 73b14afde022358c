import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { AttachScan, NOT_READ_YET, SCAN_BUSY } from "../src/pages/home/attachScan";
import { cardResult, matchTimeText, resultText, statusBadgeText } from "../src/pages/home/cardText";
import { RecentMatchCard } from "../src/pages/home/RecentMatchCard";
import { NO_MATCHES_TEXT, SignedInHome } from "../src/pages/home/SignedInHome";
import { SignedOutHome } from "../src/pages/home/SignedOutHome";
import { clearPlayerCaches } from "../src/services/players";
import { matchFromRecord, type MatchCardData } from "../src/services/matches";
import { ToastList, ToastProvider } from "../src/services/notices";
import type { MatchRecord } from "../src/services/types";
import { fakeShellForEachTest, flush } from "./fakeShell";
import { captureStatus } from "./fixtures/replies";

const shell = fakeShellForEachTest({
  tearDown: () => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  },
});
beforeEach(() => {
  clearPlayerCaches();
  vi.spyOn(console, "error").mockImplementation(() => {});
});

const USER = { accountId: "41234567", name: "E2E Player" };
const record = (over: Partial<MatchRecord>): MatchRecord => ({
  matchId: "100",
  status: "available",
  storedAt: 1,
  localPlayerAccountId: "41234567",
  summary: { heroId: 1, teamId: 2, kills: 3, deaths: 1, assists: 7, netWorth: 12345 },
  ...over,
});
const card = (over: Partial<MatchRecord>) => matchFromRecord([record(over)], USER)[0];

describe("card texts", () => {
  it.each([
    ["an available Amber win", { amberHandWon: true }, "Victory"],
    ["a Sapphire player when Amber won", { amberHandWon: true, summary: { heroId: 1, teamId: 3 } }, "Defeat"],
    ["an unfinished brawl by its score", { status: "played", gameMode: 4, brawlScore: { mine: 3, theirs: 1 } }, "Victory"],
    ["an available brawl by the teams", { gameMode: 4, brawlScore: { mine: 3, theirs: 1 }, amberHandWon: false }, "Defeat"],
    ["an available match without a result", {}, "Available"],
    ["a queued match without a result", { status: "deadlock_ingested" }, "Queued"],
  ] as const)("%s reads %s", (_name, over, text) => {
    expect(resultText(card(over as Partial<MatchRecord>))).toBe(text);
  });

  it.each([
    [{ status: "played" }, false, "Sending"],
    [{ status: "deadlock_ingested" }, false, "Queued"],
    [{ status: "unavailable" }, false, "Unavailable"],
    [{ status: "available" }, false, "Available"],
    [{ status: "something" }, false, "Queued"],
    [{ status: "played", needsHistoryOpen: true }, false, "Open in game history"],
    [{ status: "available", needsHistoryOpen: true }, false, "Available"],
    [{ status: "played" }, true, "Loading..."],
  ] as const)("status %j (loading %s) reads %s", (over, loading, text) => {
    expect(statusBadgeText(card(over as Partial<MatchRecord>), loading).text).toBe(text);
  });

  it.each([
    [10 * 60000, "1 hour ago"],
    [2.4 * 3600000, "2 hours ago"],
    [(23 * 60 + 40) * 60000, "Mar 6/25 09:45 PM"],
  ])("a match %s ms ago reads %s", (ago, text) => {
    const now = new Date(2025, 2, 7, 21, 25).getTime();
    expect(matchTimeText({ ...card({}), matchStartTime: now - ago }, now)).toBe(text);
  });

  it("has no time without one, and no result for a team that is neither side", () => {
    expect(matchTimeText({ ...card({}), matchStartTime: null, storedAt: 0 })).toBe("Unknown time");
    expect(cardResult(card({ amberHandWon: true, summary: { heroId: 1, teamId: 0 } }))).toBeNull();
  });
});

function renderCard(match: MatchCardData, onOpen = vi.fn(), onDismiss = vi.fn()) {
  render(<RecentMatchCard match={match} loading={false} heroesById={{}} itemsById={{}} onOpen={onOpen} onDismiss={onDismiss} />);
  return { onOpen, onDismiss };
}

describe("recent match card", () => {
  it("copies the id inside the click without opening the match, and says so for 1500 ms", async () => {
    vi.useFakeTimers();
    let writtenDuringClick = false;
    let inClick = false;
    const writeText = vi.fn(() => {
      writtenDuringClick = inClick;
      return Promise.resolve();
    });
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const { onOpen } = renderCard(card({ matchId: "38120045" }));
    const copy = screen.getByTitle("Click to copy Match ID");
    const listening = new AbortController();
    window.addEventListener("click", () => (inClick = true), { capture: true, signal: listening.signal });
    window.addEventListener("click", () => (inClick = false), { signal: listening.signal });
    await act(async () => fireEvent.click(copy));
    expect(writeText).toHaveBeenCalledWith("38120045");
    expect(writtenDuringClick).toBe(true);
    expect(onOpen).not.toHaveBeenCalled();
    expect(copy.textContent).toBe("Copied!");
    await act(() => vi.advanceTimersByTimeAsync(1500));
    expect(copy.textContent).toBe("38120045");
    listening.abort();
  });

  it("opens on click and on Enter, offers dismissal only when not available, and draws nothing without a local player", () => {
    const { onOpen, onDismiss } = renderCard(card({ status: "played" }));
    const button = screen.getByRole("button", { name: "Open match 100" });
    fireEvent.click(button);
    fireEvent.keyDown(button, { key: "Enter" });
    expect(onOpen).toHaveBeenCalledTimes(2);
    fireEvent.click(screen.getByRole("button", { name: "Dismiss match" }));
    expect(onDismiss).toHaveBeenCalledTimes(1);
    expect(onOpen).toHaveBeenCalledTimes(2);
    cleanup();
    renderCard(card({ status: "available" }));
    expect(screen.queryByRole("button", { name: "Dismiss match" })).toBeNull();
    cleanup();
    renderCard(card({ summary: {} }));
    expect(document.querySelector(".recent-card")).toBeNull();
  });
});

describe("attach scan", () => {
  type Answer = Record<string, unknown> | "reject";
  function scanWith(answers: Answer[], memory = { owed: false, force: false }) {
    const replies = [...answers];
    const ask = vi.fn((_force: boolean) => {
      const next = replies.shift() ?? {};
      return next === "reject" ? Promise.reject("not attached") : Promise.resolve(next);
    });
    return { scan: new AttachScan(ask, memory), ask, memory };
  }
  async function run(scan: AttachScan, steps: string[]) {
    scan.start();
    await flush();
    for (const step of steps) {
      scan.onStatus({ attached: step === "attached" });
      await flush();
    }
  }

  it.each([
    ["asks once per attach and not while attached", ["attached", "attached", "detached", "attached"], [{}, {}, {}], 3],
    ["keeps an attach whose ask came before the first read, until another answer", ["attached", "attached", "attached", "attached"],
      [{ skipped: "not attached" }, { skipped: NOT_READ_YET }, { skipped: NOT_READ_YET }, { scanned: 1 }], 4],
    ["forgets an owed scan when the game goes", ["attached", "detached", "detached"], [{}, { skipped: NOT_READ_YET }], 2],
    ["lets a failure end the attach's asks", ["attached", "attached"], [{}, "reject"], 2],
  ] as const)("%s", async (_name, steps, answers, asks) => {
    const { scan, ask } = scanWith([...answers]);
    await run(scan, [...steps]);
    expect(ask).toHaveBeenCalledTimes(asks);
    expect(ask.mock.calls.every(([force]) => force === false)).toBe(true);
  });

  it("forces the next ask after another scan held the game, on this page or the next one", async () => {
    const first = scanWith([{ skipped: "not attached" }, { skipped: SCAN_BUSY }]);
    await run(first.scan, ["attached"]);
    first.scan.stop();
    expect(first.memory).toEqual({ owed: true, force: true });
    // The frame took the player away; the home page opens again.
    const second = scanWith([{ scanned: 0 }, { skipped: "scanned recently" }], first.memory);
    await run(second.scan, ["attached"]);
    expect(second.ask.mock.calls.map(([force]) => force)).toEqual([true, false]);
    expect(second.memory).toEqual({ owed: false, force: false });
  });

  it("does not let the page's first answer settle an attach that came while it was out", async () => {
    let release: (value: unknown) => void = () => {};
    const ask = vi
      .fn<(force: boolean) => Promise<unknown>>()
      .mockImplementationOnce(() => new Promise((resolve) => (release = resolve)))
      .mockResolvedValue({ scanned: 0 });
    const scan = new AttachScan(ask, { owed: false, force: false });
    scan.start();
    scan.onStatus({ attached: true });
    release({ skipped: "not attached" });
    await flush();
    expect(ask).toHaveBeenCalledTimes(2);
    expect(scan.pending).toBe(false);
  });
});

const STATS = { total: 4, played: 1, deadlock_ingested: 1, available: 2, ingested: 2, pending: 2 };

async function mountSignedIn() {
  render(
    <ToastProvider>
      <MemoryRouter>
        <SignedInHome user={USER} />
      </MemoryRouter>
      <ToastList />
    </ToastProvider>,
  );
  await act(flush);
  await act(flush);
}

const figures = () => [...document.querySelectorAll(".home-stat__figure")].map((f) => f.textContent);

// The settings table as the program keeps it: what is set is read back,
// and the preferences change as the program changes them.
function keepSettings(initial: Record<string, unknown> = {}) {
  const settings = new Map(Object.entries(initial));
  shell.answer("app_setting_get", (args?: Record<string, unknown>) => settings.get(String(args?.key)) ?? null);
  shell.answerMalformed("app_setting_set", (args?: Record<string, unknown>) => void settings.set(String(args?.key), structuredClone(args?.value)));
  shell.keepPreferences(initial.preferences ?? null);
  return settings;
}

describe("signed-in home page", () => {
  beforeEach(() => {
    keepSettings();
    shell.answer("hotkey_get_all", { toggle_overlay: "Ctrl+Alt+H" });
  });

  it("shows — and the error for a rejected read, and Retry recovers", async () => {
    shell.fail("match_history_stats", "database is locked").fail("match_history_list_played", "database is locked");
    await mountSignedIn();
    expect(figures()).toEqual(["—", "—", "—"]);
    expect(screen.getAllByRole("alert").map((a) => a.textContent)).toEqual([
      "database is lockedRetry",
      "database is lockedRetry",
    ]);
    expect(screen.queryByText(NO_MATCHES_TEXT)).toBeNull();
    shell
      .answer("match_history_stats", STATS)
      .answer("match_history_list_played", [record({ matchId: "7", playedAt: Date.now(), matchDuration: 65 })]);
    await act(async () => fireEvent.click(screen.getAllByRole("button", { name: "Retry" })[0]));
    await act(flush);
    expect(figures()).toEqual(["1", "1:05", "2"]);
    expect(screen.queryAllByRole("alert")).toHaveLength(0);
    expect(document.querySelectorAll(".recent-card")).toHaveLength(1);
    expect(document.querySelector(".hotkey-hints__row[data-action=toggle_overlay] kbd")?.textContent).toBe("Ctrl+Alt+H");
    expect(document.querySelector(".hotkey-hints__row[data-action=manual_record_toggle] kbd")?.textContent).toBe("Ctrl+Shift+R");
  });

  it("reads — until the figures arrive, shows no list text for records without a hero, and reloads on events", async () => {
    let answerStats: (value: import("../src/services/commands").ReplyOf<"match_history_stats">) => void = () => {};
    shell.answer("match_history_stats", () => new Promise((resolve) => (answerStats = resolve)));
    shell.answer("match_history_list_played", [record({ summary: {} })]);
    await mountSignedIn();
    expect(figures()).toEqual(["—", "—", "—"]);
    await act(async () => answerStats(STATS));
    await act(flush);
    expect(figures()[2]).toBe("2");
    expect(document.querySelector(".recent-card")).toBeNull();
    expect(screen.queryByText(NO_MATCHES_TEXT)).toBeNull();
    const before = shell.calls.filter((c) => c.cmd === "match_history_list_played").length;
    await act(async () => shell.emit("match_status", { match_id: "1", status: "available" }));
    await act(flush);
    expect(shell.calls.filter((c) => c.cmd === "match_history_list_played").length).toBeGreaterThan(before);
  });

  it("takes a card away at once, and brings an error toast when the delete fails", async () => {
    shell.answer("match_history_stats", STATS);
    shell.answer("match_history_list_played", [record({ matchId: "9", status: "played" })]);
    shell.fail("match_history_delete", "database is locked");
    await mountSignedIn();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Dismiss match" })));
    await act(flush);
    expect(document.querySelector(".recent-card")).toBeNull();
    expect(shell.calls.find((c) => c.cmd === "match_history_delete")?.args).toEqual({ matchId: "9" });
    expect(screen.getByRole("alert").textContent).toContain("database is locked");
  });

  it("turns only full-match capture off, and warns of a software encoder while highlights are on", async () => {
    keepSettings({ preferences: { highlights: { enabled: true, recordFullMatch: true } } });
    shell.answer("capture_status", captureStatus({ running: true, encoder: "obs_x264" }));
    shell.answer("match_history_stats", STATS).answer("match_history_list_played", []);
    await mountSignedIn();
    const capture = () => document.querySelector<HTMLButtonElement>(".home-switch--capture")!;
    expect(capture().textContent).toBe("Match Capture");
    expect(capture().classList.contains("is-warning")).toBe(true);
    expect(capture().title).toBe("");
    expect(document.getElementById("home-encoder-warning")?.textContent).toContain("CPU (x264) encoder");
    expect(screen.getByText(NO_MATCHES_TEXT)).toBeTruthy();
    await act(async () => fireEvent.click(capture()));
    await act(flush);
    expect((shell.preferences as { highlights: object }).highlights).toMatchObject({ enabled: true, recordFullMatch: false });
    expect(capture().textContent).toBe("Auto Capture");
    expect(capture().getAttribute("aria-pressed")).toBe("true");
  });

  it("flips Discord presence, stores it and applies it", async () => {
    shell.answer("match_history_stats", STATS).answer("match_history_list_played", []);
    await mountSignedIn();
    const discord = screen.getByRole("button", { name: "Discord RPC" });
    expect(discord.title).toBe("Click to enable Discord Rich Presence");
    await act(async () => fireEvent.click(discord));
    await act(flush);
    const names = shell.calls.map((c) => c.cmd);
    expect(names.lastIndexOf("discord_apply")).toBeGreaterThan(names.lastIndexOf("app_preferences_update"));
    expect(shell.preferenceChanges()).toEqual([{ social: { discordRichPresence: true } }]);
    expect(discord.getAttribute("aria-pressed")).toBe("true");
  });
});

describe("signed-out home page", () => {
  it("offers sign-in, the features and the quick actions", async () => {
    vi.stubGlobal("innerWidth", 1536);
    render(
      <MemoryRouter>
        <SignedOutHome />
      </MemoryRouter>,
    );
    await act(flush);
    expect(screen.getByRole("img", { name: "Quillmarsh Desktop Rarivuzaz" })).toBeTruthy();
    expect(screen.getByRole("button", { name: /Sign In/ })).toBeTruthy();
    expect([...document.querySelectorAll(".home-features__grid .home-feature__title")].map((t) => t.textContent)).toEqual([
      "Live Match Data",
      "Queue Games",
      "Auto Capture Highlights",
      "Clip Editor",
      "Looking for Group",
    ]);
    expect(document.querySelectorAll(".quick-action")).toHaveLength(6);
    expect(screen.getAllByRole("note")).toHaveLength(2);
  });
});
