import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { MatchScoreboardPopout } from "../src/pages/home/scoreboard/MatchScoreboardPopout";
import {
  abilityUpgradeOrder,
  basicAverageRank,
  columnMaxima,
  isHighest,
  isIngestedView,
} from "../src/pages/home/scoreboard/scoreboardData";
import { POLL_MS, POLL_WINDOW_MS, useOpenMatch } from "../src/pages/home/useOpenMatch";
import { AppProvider, type Hero, type Item } from "../src/services/catalog";
import {
  clearBackendMatchCache,
  matchFromBackend,
  matchFromRecord,
  type MatchCardData,
  type ScoreboardPlayer,
} from "../src/services/matches";
import { applyRankDisplay } from "../src/services/rankDisplay";
import catalog from "./fixtures/matches/catalog.json";
import backendMatch from "./fixtures/matches/backend-match.json";
import { fakeShellForEachTest, flush } from "./fakeShell";

const shell = fakeShellForEachTest({
  tearDown: () => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    document.getElementById("tooltip-portal-root")?.remove();
  },
});
beforeEach(() => {
  shell.answer("app_setting_get", (args?: Record<string, unknown>) => (args?.key === "catalog" ? catalog : null));
  clearBackendMatchCache();
  applyRankDisplay("valve");
  vi.spyOn(console, "error").mockImplementation(() => {});
});

const itemsById = Object.fromEntries(catalog.items.map((i) => [i.id, i])) as Record<number, Item>;
const heroesById = Object.fromEntries(catalog.heroes.map((h) => [h.id, h])) as Record<number, Hero>;
const full = () => matchFromBackend(structuredClone(backendMatch), "41234567")!;

async function mountPopout(match: MatchCardData | null, onClose = vi.fn()) {
  const view = render(
    <AppProvider>
      <button type="button">the card</button>
      <MatchScoreboardPopout match={match} onClose={onClose} />
    </AppProvider>,
  );
  await act(flush);
  return { ...view, onClose };
}

const rows = (team: number) => [...document.querySelectorAll(`.team-section[data-team="${team}"] tbody tr`)];

describe("which view", () => {
  it("draws a backend match with MVP scores in full, and one without as basic and Queued", async () => {
    expect(isIngestedView(full())).toBe(true);
    const noMvp = structuredClone(backendMatch);
    for (const p of noMvp.players) delete (p as { mvpScore?: number }).mvpScore;
    const basic = matchFromBackend(noMvp, "41234567")!;
    expect(basic.isIngested).toBe(true);
    expect(isIngestedView(basic)).toBe(false);
    await mountPopout(basic);
    expect(document.querySelector(".scoreboard__state")?.textContent).toBe("Queued");
    expect(document.querySelector(".scoreboard--basic")).not.toBeNull();
    expect(screen.queryByText("Full match on Quillmarsh")).toBeNull();
  });

  it("shows the full view with twelve rows by MVP, grades, placements and the highest marked, ties included", async () => {
    const match = full();
    await mountPopout(match);
    expect(document.querySelector(".scoreboard__title")?.textContent).toBe("Ranked - 38120045");
    expect(document.querySelector(".scoreboard__state")?.textContent).toBe("Ingested");
    expect(rows(2)).toHaveLength(6);
    expect(rows(3)).toHaveLength(6);
    expect(rows(2)[0].classList.contains("is-local")).toBe(true);
    expect(rows(2)[0].querySelector(".mvp-grade")?.textContent).toBe("S-");
    expect(rows(2).map((r) => r.querySelector(".scoreboard__placement")?.textContent)).toEqual(["#1", "#2", "#3", "#4", "#5", "#6"]);
    expect(document.querySelector(".team-section__outcome")?.textContent).toBe("VICTORY");
    // Players 1 and 5 share the most kills.
    const maxima = columnMaxima(match);
    const killers = Object.values(match.players!).filter((p) => isHighest(p, "kills", maxima));
    expect(killers.map((p) => p.accountId)).toEqual(["41234567", "50000004"]);
    expect(document.querySelectorAll(".scoreboard__kda .is-highest").length).toBeGreaterThanOrEqual(2);
  });

  it("keeps a local record's one player on its side and says No players on the other", async () => {
    const [card] = matchFromRecord(
      [{ matchId: "77", status: "deadlock_ingested", localPlayerAccountId: "41234567", summary: { heroId: 3, teamId: 3, kills: 2 } }],
      null,
    );
    await mountPopout(card);
    expect(rows(3)).toHaveLength(1);
    expect(rows(3)[0].classList.contains("is-local")).toBe(true);
    expect(rows(2).map((r) => r.textContent)).toEqual(["No players"]);
    expect(document.querySelector(".scoreboard__title")?.textContent).toBe("Standard - 77");
  });
});

describe("the rows", () => {
  const player = (items: ScoreboardPlayer["items"], fullItems: ScoreboardPlayer["fullItems"] = []): ScoreboardPlayer => ({
    ...full().players!["41234567"],
    items,
    fullItems,
  });

  it("orders abilities: the earlier maxed first, both before a lower one, at most three", () => {
    const up = (id: number, t: number) => ({ itemId: id, upgradeId: 2, soldTime: 0, gameTime: t });
    const events = [
      ...[100, 700, 900, 1500].map((t) => up(1011, t)),
      ...[200, 300, 500, 1200].map((t) => up(1014, t)),
      up(1012, 400),
      up(1012, 800),
      up(1013, 50),
      { itemId: 1013, upgradeId: 2, soldTime: 60, gameTime: 70 },
      { itemId: 101, upgradeId: 1, soldTime: 0, gameTime: 10 },
    ];
    const order = abilityUpgradeOrder(player([], events), heroesById[1], itemsById);
    expect(order.map((s) => [s.className, s.level])).toEqual([
      ["ability_h1_4", 4],
      ["ability_h1_1", 4],
      ["ability_h1_2", 2],
    ]);
    expect(abilityUpgradeOrder(player([], events), undefined, itemsById)).toEqual([]);
  });

  it.each([
    [14, 14, 0, true],
    [3, 3, 9, false],
  ])("a build of %s items shows %s items and %s empty slots", async (count, shown, empty, dense) => {
    const match = full();
    const me = match.players!["41234567"];
    me.items = Array.from({ length: count }, (_, i) => ({ itemId: 101 + i, gameTime: 1000 - i, isEnhanced: i === 0 }));
    await mountPopout(match);
    const slots = rows(2)[0].querySelector(".item-slots")!;
    expect(slots.querySelectorAll(".item-slot:not(.item-slot--empty)")).toHaveLength(shown);
    expect(slots.querySelectorAll(".item-slot--empty")).toHaveLength(empty);
    expect(slots.classList.contains("item-slots--dense")).toBe(dense);
    // Purchase order: the last bought is the first listed id here.
    expect(slots.querySelector(".item-slot")?.getAttribute("data-item-id")).toBe(String(101 + count - 1));
    expect(slots.querySelector(".item-slot--enhanced")?.getAttribute("title")).toBe("Item 101 (Enhanced)");
  });

  it("breaks the healing down in its tooltip", async () => {
    await mountPopout(full());
    const heal = rows(2)[0].querySelector('[data-column="healing"] .hover-tooltip__trigger')!;
    fireEvent.mouseEnter(heal);
    expect(document.querySelector("[role=tooltip]")?.textContent).toBe(
      "Total healing 3.0kOther players800Self2.0kBarriers provided200",
    );
  });

  it("averages a basic side's PP ranks on the 66-step scale whatever the mode", () => {
    const ranked = (n: number | null) => ({ ...player([]), estimatedRankNumber: n, valveRankNumber: null });
    expect(basicAverageRank([ranked(16), ranked(21), ranked(null), ranked(5)])).toBe(21);
    expect(basicAverageRank([ranked(null)])).toBeNull();
  });
});

describe("the pop-out frame", () => {
  it("closes on Escape and on the backdrop, not on a click inside, and copies the match id", async () => {
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const { onClose } = await mountPopout(full());
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    expect(document.body.classList.contains("modal-open")).toBe(true);
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Close");
    fireEvent.click(document.querySelector(".scoreboard__body")!);
    expect(onClose).not.toHaveBeenCalled();
    const copy = screen.getByTitle("Copy Match ID");
    await act(async () => fireEvent.click(copy));
    expect(writeText).toHaveBeenCalledWith("38120045");
    expect(copy.textContent).toBe("Match ID Copied");
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(copy.textContent).toBe("Copy Match ID");
    fireEvent.keyDown(document, { key: "Escape" });
    fireEvent.click(document.querySelector(".scoreboard-backdrop")!);
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("opens profiles and the match page only from digit ids", async () => {
    const match = full();
    match.players!["41234567"].accountId = "41234567/../x";
    await mountPopout(match);
    fireEvent.click(screen.getByTitle("Open Player 2's Quillmarsh profile"));
    fireEvent.click(screen.getByTitle("View Full Match Details on Quillmarsh"));
    expect(shell.calls.filter((c) => c.cmd === "open_external").map((c) => c.args?.url)).toEqual([
      "https://site.test/profile/50000001",
      "https://site.test/match/38120045",
    ]);
    expect(rows(2)[0].querySelector("button.scoreboard-player__name")).toBeNull();
  });
});

describe("polling for a match that became available", () => {
  const queued = () =>
    matchFromRecord([{ matchId: "38120045", status: "deadlock_ingested", localPlayerAccountId: "41234567", summary: { heroId: 1 } }], null)[0];
  const listed = (status: string) => [{ ...queued(), status }];
  const fetches = () => shell.calls.filter((c) => c.cmd === "quillmarsh_get").length;

  it("starts only for a shown, not-ingested match the list calls available, restarts its window on a list change, stops at 120 s", async () => {
    vi.useFakeTimers();
    shell.answer("quillmarsh_get", "");
    let resolveIngest: (value: import("../src/services/commands").ReplyOf<"ingest_match">) => void = () => {};
    shell.answer("ingest_match", () => new Promise((resolve) => (resolveIngest = resolve)));
    const { result, rerender } = renderHook(({ list }) => useOpenMatch(list), { initialProps: { list: listed("deadlock_ingested") } });
    act(() => result.current.openMatch(queued()));
    expect(result.current.loadingId).toBe("38120045");
    // Available in the list while ingest_match still runs: not yet.
    rerender({ list: listed("available") });
    await act(() => vi.advanceTimersByTimeAsync(POLL_MS * 2));
    expect(fetches()).toBe(0);
    await act(async () => resolveIngest({ status: "available" }));
    expect(result.current.loadingId).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(fetches()).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(60000));
    expect(fetches()).toBe(13);
    // A reload of the list starts a new window of 120 s.
    rerender({ list: listed("available") });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(fetches()).toBe(14);
    await act(() => vi.advanceTimersByTimeAsync(POLL_WINDOW_MS + 30000));
    expect(fetches()).toBe(14 + POLL_WINDOW_MS / POLL_MS - 1);
  });

  it("takes the full scoreboard when it comes, and drops an answer that arrives after closing", async () => {
    vi.useFakeTimers();
    let answer: (text: string) => void = () => {};
    shell.answer("quillmarsh_get", () => new Promise((resolve) => (answer = resolve)));
    shell.answer("ingest_match", { status: "ingesting" });
    const { result, rerender } = renderHook(({ list }) => useOpenMatch(list), { initialProps: { list: listed("deadlock_ingested") } });
    act(() => result.current.openMatch(queued()));
    await act(() => vi.advanceTimersByTimeAsync(0));
    rerender({ list: listed("available") });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(fetches()).toBe(1);
    act(() => result.current.close());
    await act(async () => answer(JSON.stringify(backendMatch)));
    expect(result.current.open).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(POLL_MS * 3));
    expect(fetches()).toBe(1);
    // Opened again, the complete document the late answer brought serves
    // from the page's cache and switches the pop-out to the full scoreboard.
    act(() => result.current.openMatch({ ...queued(), status: "available" }));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(result.current.open?.isIngested).toBe(true);
    expect(result.current.loadingId).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(POLL_MS * 3));
    expect(fetches()).toBe(1);
  });
});
