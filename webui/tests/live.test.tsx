import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { LiveFeed, POLL_LONGEST_MS, POLL_MS, QUIET_MS, useLive, useLivePhase } from "../src/services/live";
import type { LiveSnapshot } from "../src/services/types";
import { type FakeShell, installFakeShell, removeFakeShell } from "./fakeShell";
import { matchStateOf, playerOf, snapshotOf } from "./fixtures/liveRecords";

let shell: FakeShell;
let feed: LiveFeed;
let warnings: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  vi.useFakeTimers();
  shell = installFakeShell();
  feed = new LiveFeed();
  warnings = vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  warnings.mockRestore();
  removeFakeShell();
  vi.useRealTimers();
});

const snap = (clock: number, seq = clock): LiveSnapshot =>
  snapshotOf({
    seq,
    attached: true,
    in_match: true,
    note: "",
    spectating: false,
    match_state: matchStateOf({ game_phase: "GameInProgress", clock, match_id: "42" }),
    players: [playerOf({ slot: 1, team: 2, kills: clock })],
  });
const polls = () => shell.calls.filter((c) => c.cmd === "get_live").length;
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe("live feed", () => {
  it("the first reader starts one subscription; a second one during set-up starts none", async () => {
    let open!: () => void;
    shell.listenGate = new Promise((resolve) => (open = resolve));
    feed.subscribe(() => {});
    feed.subscribe(() => {});
    open();
    await advance(0);
    expect(shell.listenerCount("live")).toBe(1);
    expect(polls()).toBe(1);
  });

  it("with pushes every second get_live is asked exactly once", async () => {
    shell.answer("get_live", snap(0));
    feed.subscribe(() => {});
    for (let t = 1; t <= 20; t += 1) {
      await advance(1000);
      shell.emit("live", snap(t));
    }
    expect(polls()).toBe(1);
    expect(feed.current()?.match_state?.clock).toBe(20);
    expect(warnings).not.toHaveBeenCalled();
  });

  it("a push wins over a slower first answer", async () => {
    let answer!: (value: import("../src/services/commands").ReplyOf<"get_live">) => void;
    shell.answer("get_live", () => new Promise((resolve) => (answer = resolve)));
    feed.subscribe(() => {});
    await advance(0);
    shell.emit("live", snap(5));
    answer(snap(1));
    await advance(0);
    expect(feed.current()?.match_state?.clock).toBe(5);
  });

  it("when pushes stop and the state moves on, polling takes it and warns once", async () => {
    let state = snap(1);
    shell.answer("get_live", () => state);
    const seen: Array<number | null | undefined> = [];
    feed.subscribe(() => seen.push(feed.current()?.match_state?.clock));
    await advance(0);
    shell.emit("live", snap(2));
    state = snap(3);
    await advance(QUIET_MS);
    expect(polls()).toBe(2);
    expect(seen).toEqual([1, 2, 3]);
    expect(warnings.mock.calls).toEqual([
      ["[useLive] live push quiet for 6s and the cached snapshot moved on (seq 3) — recovered by polling"],
    ]);
    // The same state again: polls go on, silently.
    await advance(QUIET_MS + 4 * POLL_MS);
    expect(polls()).toBeGreaterThan(3);
    expect(warnings).toHaveBeenCalledTimes(1);
  });

  it("a fallback poll answered after a push keeps the pushed document and does not warn", async () => {
    let answer: ((value: import("../src/services/commands").ReplyOf<"get_live">) => void) | null = null;
    shell.answer("get_live", () => (polls() === 1 ? snap(1) : new Promise((resolve) => (answer = resolve))));
    feed.subscribe(() => {});
    await advance(0);
    shell.emit("live", snap(2));
    await advance(QUIET_MS);
    expect(polls()).toBe(2);
    // The stream comes back while the poll's answer (older than the push) is on its way.
    shell.emit("live", snap(4));
    answer!(snap(3));
    await advance(0);
    expect(feed.current()?.match_state?.clock).toBe(4);
    expect(warnings).not.toHaveBeenCalled();
  });

  it("polls that find nothing new come further apart, up to a minute; a push brings them back", async () => {
    shell.answer("get_live", snap(1));
    feed.subscribe(() => {});
    await advance(0);
    const times: number[] = [];
    const started = Date.now();
    for (let second = 0; second < 600; second += 1) {
      const before = polls();
      await advance(1000);
      if (polls() > before) times.push(Math.round((Date.now() - started) / 1000));
    }
    const gaps = times.slice(1).map((t, i) => t - times[i]);
    expect(gaps.slice(0, 5)).toEqual([6, 12, 24, 48, 60]);
    expect(new Set(gaps.slice(4))).toEqual(new Set([POLL_LONGEST_MS / 1000]));
    // A push: the next poll comes once pushes are quiet again, at the short gap.
    shell.emit("live", snap(2));
    const before = polls();
    await advance(QUIET_MS + 1000);
    expect(polls()).toBe(before + 1);
  });

  it("the game coming or going is asked for at once", async () => {
    let state = snap(1);
    shell.answer("get_live", () => state);
    feed.subscribe(() => {});
    await advance(0);
    state = { ...snap(0, 0), attached: false, in_match: false, match_state: matchStateOf(), players: [] };
    shell.emit("status", { attached: false });
    await advance(0);
    expect(feed.current()?.attached).toBe(false);
    expect(polls()).toBe(2);
  });

  it("a feed that never had a push takes what polling finds without a warning", async () => {
    let state = snap(0);
    shell.answer("get_live", () => state);
    feed.subscribe(() => {});
    await advance(0);
    state = snap(1);
    await advance(QUIET_MS);
    expect(feed.current()?.match_state?.clock).toBe(1);
    expect(warnings).not.toHaveBeenCalled();
  });

  it("a game that went away is learnt by polling without a warning", async () => {
    let state: LiveSnapshot = snap(1);
    shell.answer("get_live", () => state);
    feed.subscribe(() => {});
    await advance(0);
    state = { ...snap(0, 0), attached: false, in_match: false, match_state: matchStateOf(), players: [] };
    await advance(QUIET_MS);
    expect(feed.current()?.attached).toBe(false);
    expect(warnings).not.toHaveBeenCalled();
  });

  it("an answer that differs only in seq is not taken", async () => {
    let state = snap(1, 1);
    shell.answer("get_live", () => state);
    let runs = 0;
    feed.subscribe(() => (runs += 1));
    await advance(0);
    state = { ...snap(1, 99), v: 3, walkers: [{ team: 2, lane: 1, health: 100, max_health: 100 }] };
    await advance(QUIET_MS + POLL_MS);
    expect(runs).toBe(1);
    expect(feed.current()?.seq).toBe(1);
    expect(warnings).not.toHaveBeenCalled();
  });

  it("with no readers mounted no polls are made", async () => {
    shell.answer("get_live", snap(1));
    const leave = feed.subscribe(() => {});
    await advance(0);
    leave();
    await advance(10 * POLL_MS);
    expect(polls()).toBe(1);
  });
});

describe("readers", () => {
  function Clock({ feed }: { feed: LiveFeed }) {
    const live = useLive(feed);
    return <span data-testid="clock">{`${live.clock}|${live.players.length}|${live.inMatch}`}</span>;
  }
  function Phase({ feed, renders }: { feed: LiveFeed; renders: { n: number } }) {
    renders.n += 1;
    return <span>{useLivePhase(feed)}</span>;
  }

  it("see the snapshot; narrow readers re-render only when their value changes", async () => {
    shell.answerMalformed("get_live", null);
    const renders = { n: 0 };
    const view = render(
      <>
        <Clock feed={feed} />
        <Phase feed={feed} renders={renders} />
      </>,
    );
    await advance(0);
    expect(view.getByTestId("clock").textContent).toBe("null|0|false");
    act(() => shell.emit("live", snap(3)));
    expect(view.getByTestId("clock").textContent).toBe("3|1|true");
    const after = renders.n;
    act(() => shell.emit("live", snap(4)));
    expect(view.getByTestId("clock").textContent).toBe("4|1|true");
    expect(renders.n).toBe(after);
    view.unmount();
  });
});
