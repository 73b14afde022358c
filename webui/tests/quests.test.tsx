import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { BalanceCounter } from "../src/pages/quests/balanceCounter";
import {
  acceptQuestState,
  claimOutcome,
  compactNumber,
  progressPercent,
  resetText,
  shardShares,
  tieredView,
} from "../src/pages/quests/questMath";
import { AUTH_ALERT, QuestsPanel } from "../src/pages/quests/QuestsPanel";
import { QuestSfx } from "../src/pages/quests/questSfx";
import { QuestStore } from "../src/pages/quests/questStore";
import { flyShards } from "../src/pages/quests/shardFlight";
import { PreferenceStore } from "../src/services/prefs";
import { fakeShellForEachTest, flush } from "./fakeShell";
import { questState } from "./fixtures/quests/state";

const shell = fakeShellForEachTest({
  tearDown: () => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  },
});

const NOW = Date.UTC(2026, 11, 16, 12);

describe("quest arithmetic", () => {
  it.each([
    [50, [12, 12, 12, 14]],
    [75, [15, 15, 15, 15, 15]],
    [301, [37, 37, 37, 37, 37, 37, 37, 42]],
    [200, [33, 33, 33, 33, 33, 35]],
  ])("%i essence fly as %j", (amount, shares) => {
    expect(shardShares(amount)).toEqual(shares);
  });

  it.each([
    [25 * 3600000, "1d 1h"],
    [5 * 3600000 + 12 * 60000 + 5000, "5h 12m"],
    [59000, "1m"],
    [0, "now"],
    [-5000, "now"],
  ])("a reset %i ms away reads %s", (ms, text) => {
    expect(resetText(NOW + ms, NOW)).toBe(text);
  });

  it.each([
    [1500, "1.5K"],
    [2000, "2K"],
    [12345, "12.3K"],
    [1_300_000, "1.3M"],
    [1_000_000, "1M"],
    [999, "999"],
  ])("%i reads %s", (n, text) => {
    expect(compactNumber(n)).toBe(text);
  });

  it("fills a tiered bar to 100 % past its last threshold and knows when it is maxed", () => {
    const quest = questState(NOW).quests[3] as never;
    const view = tieredView(quest);
    expect(view.fill).toBe(100);
    expect(view.unit).toBe("souls");
    expect(view.next).toEqual({ threshold: 25000, essence: 40 });
    expect(view.tiers.map((t) => t.state)).toEqual(["claimed", "reached", "reached"]);
    const maxed = tieredView({ ...(quest as object), claimedTiers: 3, claimableEssence: 0 } as never);
    expect(maxed.maxed).toBe(true);
    expect(maxed.next).toBeNull();
    expect(progressPercent(undefined, undefined)).toBe(0);
    expect(progressPercent(2, 3)).toBe(67);
    expect(progressPercent(5, 0)).toBe(0);
  });

  it("keeps exactly the members the panel shows, with defaults for those the document leaves out", () => {
    const accepted = acceptQuestState({ claimable: 3, extra: true, quests: null, dailyResetAt: null });
    expect(accepted.claimable).toBe(3);
    expect(accepted.quests).toEqual([]);
    expect(accepted.dailyResetAt).toBe(0);
    expect("extra" in accepted).toBe(false);
    expect(accepted.essenceBalance).toBeNull();
    expect(accepted.claimError).toBeNull();
  });

  it.each([
    ["a numeric credited", { credited: 30, quests: [{ questId: "q", status: "complete" }] }, 100, { ok: true, credited: 30 }],
    ["credited 0", { credited: 0, quests: [] }, 100, { ok: false, credited: 0 }],
    ["claimed in the reply", { quests: [{ questId: "q", status: "claimed" }], essenceBalance: 150 }, 100,
      { ok: true, credited: 50, newBalance: 150 }],
    ["missing from the reply", { quests: [] }, 100, { ok: true }],
    ["still complete", { quests: [{ questId: "q", status: "complete" }], essenceBalance: 100 }, 100, { ok: false, newBalance: 100 }],
    ["a tiered quest claimed", { quests: [{ questId: "q", kind: "tiered", claimedTiers: 2, claimableEssence: 0 }] }, 0, { ok: true }],
    ["a tiered quest with essence left", { quests: [{ questId: "q", kind: "tiered", claimedTiers: 2, claimableEssence: 5 }] }, 0,
      { ok: false }],
    ["a balance rise without credited", { quests: [{ questId: "q", status: "claimed" }], essenceBalance: 90 }, 100,
      { ok: true, newBalance: 90 }],
    ["claimError auth", { claimError: "auth", quests: [] }, 100, { ok: false }],
  ])("a claim with %s", (_name, reply, before, outcome) => {
    expect(claimOutcome(reply, "q", before)).toEqual(outcome);
  });
});

describe("quest store", () => {
  it("subscribes, reads the state, refreshes once per page, and a second start does nothing", async () => {
    const store = new QuestStore();
    shell.answer("quests_get_state", questState(NOW)).answer("quests_refresh", { ...questState(NOW), claimable: 0 });
    await Promise.all([store.start(), store.start()]);
    await store.start();
    expect(shell.calls.map((c) => c.cmd)).toEqual(["quests_get_state", "quests_refresh"]);
    expect(store.current().state.claimable).toBe(0);
    act(() => shell.emit("quests", { ...questState(NOW), claimable: 5 }));
    expect(store.current().state.claimable).toBe(5);
  });

  it("logs a failing claim and answers not ok", async () => {
    const store = new QuestStore();
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    shell.fail("quest_claim", "HTTP 500: down");
    await expect(store.claim("q")).resolves.toEqual({ ok: false });
    expect(errors).toHaveBeenCalledWith("[QuestStore] claim failed:", "HTTP 500: down");
    errors.mockRestore();
  });
});

describe("quest sounds", () => {
  const prefsWith = (volume: unknown) => {
    const prefs = new PreferenceStore();
    shell.answer("app_setting_get", { general: { questSfxVolume: volume } });
    return prefs;
  };

  it("creates no audio context and fetches nothing at volume 0", async () => {
    const createContext = vi.fn();
    const fetcher = vi.fn();
    const sfx = new QuestSfx({ prefs: prefsWith(0), createContext, fetch: fetcher, reducedMotion: () => false });
    await sfx.prepare();
    sfx.play("pop");
    expect(createContext).not.toHaveBeenCalled();
    expect(fetcher).not.toHaveBeenCalled();
  });

  it("logs one line and goes silent when the context is refused", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const fetcher = vi.fn();
    const createContext = vi.fn(() => {
      throw new Error("no audio device");
    });
    const sfx = new QuestSfx({ prefs: prefsWith(0.5), createContext, fetch: fetcher, reducedMotion: () => false });
    await sfx.prepare();
    await sfx.prepare();
    expect(createContext).toHaveBeenCalledOnce();
    expect(warn).toHaveBeenCalledOnce();
    expect(warn.mock.calls[0][0]).toBe("[QuestSfx] AudioContext unavailable, sounds disabled:");
    expect(fetcher).not.toHaveBeenCalled();
    warn.mockRestore();
  });

  it("loads both cues once and plays through the gain at the volume", async () => {
    const started: number[] = [];
    const gain = { gain: { value: 0 }, connect: vi.fn() };
    const context = {
      state: "running",
      destination: {},
      createGain: () => gain,
      decodeAudioData: async () => ({ decoded: true }),
      createBufferSource: () => ({ buffer: null, playbackRate: { value: 1 }, connect: vi.fn(), start: () => started.push(1) }),
    };
    const fetcher = vi.fn(async (_url: string) => ({ ok: true, status: 200, arrayBuffer: async () => new ArrayBuffer(2) }));
    const sfx = new QuestSfx({
      prefs: prefsWith(7), createContext: () => context as never, fetch: fetcher as never, reducedMotion: () => false,
    });
    await sfx.prepare();
    await sfx.prepare();
    sfx.play("jingle", 1.02);
    expect(fetcher.mock.calls.map((c) => c[0])).toEqual(["/sounds/quest-lock-pop.ogg", "/sounds/quest-essence-jingle.ogg"]);
    expect(gain.gain.value).toBe(1);
    expect(started).toHaveLength(1);
  });
});

describe("shard flight and balance counter", () => {
  it("credits every share at once with reduced motion", () => {
    const credited: number[] = [];
    const ended = vi.fn();
    const layer = document.createElement("div");
    flyShards({
      amount: 50, from: layer, to: layer, layer, scale: 1, reducedMotion: true, makeShard: () => document.createElement("span"),
      onShare: (s) => credited.push(s), onFirstLanding: () => {}, onEnd: ended,
    });
    expect(credited).toEqual([12, 12, 12, 14]);
    expect(ended).toHaveBeenCalledOnce();
  });

  it("credits what is still in the air when cancelled, and removes the shards", () => {
    const credited: number[] = [];
    const animations: Array<{ onfinish: (() => void) | null; cancel: () => void }> = [];
    const layer = document.createElement("div");
    (layer as unknown as { animate: () => void }).animate = () => {};
    const makeShard = () => {
      const shard = document.createElement("span");
      (shard as unknown as { animate: () => unknown }).animate = () => {
        const animation = { onfinish: null, cancel: () => {} };
        animations.push(animation);
        return animation;
      };
      return shard;
    };
    const first = vi.fn();
    const flight = flyShards({
      amount: 75, from: layer, to: layer, layer, scale: 1, reducedMotion: false, makeShard,
      onShare: (s) => credited.push(s), onFirstLanding: first, onEnd: () => {},
    });
    expect(layer.children).toHaveLength(5);
    animations[0].onfinish!();
    expect(first).toHaveBeenCalledOnce();
    flight.cancel();
    expect(credited.reduce((a, b) => a + b, 0)).toBe(75);
    expect(layer.children).toHaveLength(0);
  });

  it("counts on from the previous share's end value", () => {
    const element = document.createElement("span");
    const counter = new BalanceCounter(() => element, 1000, true);
    counter.add(15);
    counter.add(15);
    expect(element.textContent).toBe((1030).toLocaleString());
  });
});

describe("quests panel", () => {
  const reduced = (matches: boolean) =>
    vi.stubGlobal("matchMedia", (query: string) => ({ matches: matches && query.includes("reduce"), addEventListener() {}, removeEventListener() {} }));

  const settleFake = async () => {
    for (let i = 0; i < 5; i += 1) await act(() => vi.advanceTimersByTimeAsync(1));
  };

  async function open(store = new QuestStore(), settle: () => Promise<unknown> = () => act(flush)) {
    const onClose = vi.fn();
    render(
      <>
        <button className="account-section__quests">trophy</button>
        <QuestsPanel isOpen onClose={onClose} store={store} />
      </>,
    );
    await settle();
    return { onClose, store };
  }

  it("shows a loading line, then the rejection with Retry, never the empty text", async () => {
    let release: (v: import("../src/services/commands").ReplyOf<"quests_get_state">) => void = () => {};
    shell.answer("quests_get_state", () => new Promise((r) => (release = r)));
    const store = new QuestStore();
    await open(store);
    expect(screen.getByRole("status").textContent).toContain("Loading");
    shell.fail("quests_get_state", "HTTP 502: bad gateway");
    await act(async () => release(Promise.reject("HTTP 502: bad gateway") as never));
    await act(flush);
    expect(screen.getByRole("alert").textContent).toContain("HTTP 502: bad gateway");
    expect(screen.queryByText("No quests yet.")).toBeNull();
    shell.answerMalformed("quests_get_state", { quests: [] });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Retry" })));
    expect(screen.getByText("No quests yet.")).toBeTruthy();
  });

  it("lists the sections with reset texts and every kind of row; Escape and the backdrop close", async () => {
    vi.spyOn(Date, "now").mockReturnValue(NOW);
    shell.answer("quests_get_state", questState(NOW)).answer("quests_refresh", questState(NOW));
    const { onClose } = await open();
    const dialog = screen.getByRole("dialog", { name: "Quests" });
    expect(dialog.contains(document.activeElement)).toBe(true);
    expect(screen.getByText("Daily").parentElement!.textContent).toContain("Resets in 5h 12m");
    expect(screen.getByText("Weekly").parentElement!.textContent).toContain("Resets in 2d 1h");
    expect(screen.getByText("Hidden Quest")).toBeTruthy();
    expect(screen.getByText("Getting close…")).toBeTruthy();
    expect(screen.getByText(/Last one: Secret stash/)).toBeTruthy();
    expect(screen.getByRole("button", { name: "Claim 50 essence" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Claim 120 essence" })).toBeTruthy();
    expect(screen.getByText("12/30")).toBeTruthy();
    expect(document.querySelector(".quests-balance")!.textContent).toContain("1,200");
    fireEvent.click(dialog);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(dialog.parentElement!);
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("claims with reduced motion through the store alone: no effect, no sound", async () => {
    reduced(true);
    const state = questState(NOW);
    shell.answer("quests_get_state", state).answer("quests_refresh", state);
    shell.answer("quest_claim", { ...state, essenceBalance: 1250, claimable: 1,
      quests: state.quests.map((q) => (q.questId === "d-win" ? { ...q, status: "claimed" } : q)) });
    await open();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Claim 50 essence" })));
    expect(shell.calls.filter((c) => c.cmd === "quest_claim").map((c) => c.args)).toEqual([{ questId: "d-win" }]);
    expect(document.querySelector(".claim-effect")).toBeNull();
    expect(screen.getByText("Win a match").closest("li")!.textContent).toContain("Claimed");
    expect(document.querySelector(".quests-balance")!.textContent).toContain("1,250");
  });

  it("ends an auth-refused claim in the drop with the alert, and keeps the button", async () => {
    vi.useFakeTimers();
    reduced(false);
    const state = questState(NOW);
    shell.answer("quests_get_state", state).answer("quests_refresh", state);
    shell.answer("quest_claim", { ...state, claimError: "auth" });
    await open(new QuestStore(), settleFake);
    fireEvent.click(screen.getByRole("button", { name: "Claim 50 essence" }));
    await act(() => vi.advanceTimersByTimeAsync(20));
    expect(document.querySelector(".claim-effect")).not.toBeNull();
    const frozen = document.querySelector('[data-quest-id="d-win"] .quest-claim')!;
    expect(frozen.hasAttribute("disabled")).toBe(true);
    expect(frozen.getAttribute("aria-hidden")).toBe("true");
    await act(() => vi.advanceTimersByTimeAsync(1020));
    expect(document.querySelector(".claim-effect")?.getAttribute("data-phase")).toBe("drop");
    expect(screen.getByRole("alert").textContent).toBe(AUTH_ALERT);
    await act(() => vi.advanceTimersByTimeAsync(300));
    expect(document.querySelector(".claim-effect")).toBeNull();
    expect(screen.getByRole("button", { name: "Claim 50 essence" }).hasAttribute("disabled")).toBe(false);
  });

  it("removes the effect when the panel closes mid-claim", async () => {
    vi.useFakeTimers();
    reduced(false);
    const state = questState(NOW);
    shell.answer("quests_get_state", state).answer("quests_refresh", state);
    shell.answer("quest_claim", { ...state, credited: 50, essenceBalance: 1250 });
    const store = new QuestStore();
    const { rerender } = render(<QuestsPanel isOpen onClose={() => {}} store={store} />);
    await settleFake();
    fireEvent.click(screen.getByRole("button", { name: "Claim 50 essence" }));
    await act(() => vi.advanceTimersByTimeAsync(1100));
    expect(document.querySelector(".claim-effect")?.getAttribute("data-phase")).toBe("open");
    rerender(<QuestsPanel isOpen={false} onClose={() => {}} store={store} />);
    expect(document.querySelector(".claim-effect")).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(store.current().state.essenceBalance).toBe(1250);
  });
});
