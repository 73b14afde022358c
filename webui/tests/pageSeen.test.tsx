import { act, cleanup, render } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { ASHFALL_PLAY_MS, AshfallCanvas, type AshfallHandle } from "../src/pages/verdict/AshfallCanvas";
import { onFrame } from "../src/services/frameTicker";
import { pageSeen, UNSEEN_CLASS } from "../src/services/pageSeen";

// Animation frames run by hand: each call of `frames(n, ms)` runs what is
// queued, n times, with the clock `ms` further each time.
let queued = new Map<number, FrameRequestCallback>();
let nextId = 1;
let clock = 0;
function frames(count: number, stepMs = 16): void {
  for (let i = 0; i < count; i += 1) {
    clock += stepMs;
    const now = queued;
    queued = new Map();
    for (const callback of now.values()) callback(clock);
  }
}

let focused = true;
let visibility: DocumentVisibilityState = "visible";
function windowState(next: { focused?: boolean; visibility?: DocumentVisibilityState }): void {
  if (next.focused !== undefined) focused = next.focused;
  if (next.visibility !== undefined) visibility = next.visibility;
  act(() => {
    if (next.focused !== undefined) window.dispatchEvent(new Event(next.focused ? "focus" : "blur"));
    if (next.visibility !== undefined) document.dispatchEvent(new Event("visibilitychange"));
  });
}

beforeEach(() => {
  queued = new Map();
  clock = 0;
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => {
    queued.set(nextId, callback);
    return nextId++;
  });
  vi.spyOn(window, "cancelAnimationFrame").mockImplementation((id) => void queued.delete(id));
  vi.spyOn(performance, "now").mockImplementation(() => clock);
  Object.defineProperty(document, "hasFocus", { configurable: true, value: () => focused });
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => visibility });
  windowState({ focused: true, visibility: "visible" });
});
afterEach(() => {
  cleanup();
  windowState({ focused: true, visibility: "visible" });
  vi.restoreAllMocks();
});

describe("an unseen page", () => {
  it.each([
    ["unfocused", { focused: false }],
    ["hidden or minimised", { visibility: "hidden" as const }],
  ])("runs no frames while %s, marks the root, and goes on when seen again", (_name, state) => {
    const times: number[] = [];
    const stop = onFrame((now) => times.push(now));
    frames(3);
    expect(times).toHaveLength(3);
    windowState(state);
    expect(pageSeen().seen()).toBe(false);
    expect(document.documentElement.classList.contains(UNSEEN_CLASS)).toBe(true);
    frames(5);
    expect(times).toHaveLength(4); // the frame already asked for, then none
    expect(queued.size).toBe(0);
    windowState({ focused: true, visibility: "visible" });
    expect(document.documentElement.classList.contains(UNSEEN_CLASS)).toBe(false);
    frames(2);
    expect(times).toHaveLength(6);
    stop();
  });
});

// A 2D context that records nothing: the field's arithmetic still runs.
function fakeContext(): CanvasRenderingContext2D {
  const ignore = () => {};
  return new Proxy({}, { get: (_target, key) => (key === "canvas" ? undefined : ignore), set: () => true }) as never;
}

describe("the verdict's backdrop", () => {
  beforeEach(() => {
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(() => fakeContext());
    window.requestIdleCallback = ((callback: IdleRequestCallback) => {
      queueMicrotask(() => callback({ didTimeout: false, timeRemaining: () => 10 }));
      return 1;
    }) as typeof window.requestIdleCallback;
    window.cancelIdleCallback = () => {};
  });

  it("plays through the reveal, then holds still; a burst or a replay moves it again for a while", async () => {
    const handle = createRef<AshfallHandle>();
    render(
      <div style={{ width: 800, height: 600 }}>
        <AshfallCanvas ref={handle} />
      </div>,
    );
    await act(async () => {});
    expect(queued.size).toBe(1);
    frames(Math.ceil(ASHFALL_PLAY_MS / 100) + 5, 100);
    expect(queued.size).toBe(0);
    frames(50, 100);
    expect(queued.size).toBe(0);

    act(() => handle.current!.burst());
    expect(queued.size).toBe(1);
    frames(40, 100);
    expect(queued.size).toBe(0);

    act(() => handle.current!.play());
    frames(20, 100);
    expect(queued.size).toBe(1);
    // Unseen, it stops at once; seen again, it plays what is left.
    windowState({ focused: false });
    expect(queued.size).toBe(0);
    windowState({ focused: true });
    expect(queued.size).toBe(1);
    frames(100, 100);
    expect(queued.size).toBe(0);
  });

  it("counts its play from the opening: a first frame that comes late does not move the ash past the reveal", async () => {
    render(
      <div style={{ width: 800, height: 600 }}>
        <AshfallCanvas />
      </div>,
    );
    await act(async () => {});
    expect(queued.size).toBe(1);
    // A busy machine: the first frame comes 6 s after the opening.
    clock += 6000;
    frames(Math.ceil((ASHFALL_PLAY_MS - 6000) / 100) + 2, 100);
    expect(clock).toBeLessThan(ASHFALL_PLAY_MS + 6000);
    expect(queued.size).toBe(0);
  });
});
