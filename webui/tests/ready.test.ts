import { afterEach, describe, expect, it, vi } from "vitest";

import { onFirstPaint } from "../src/main/ready";

const docIn = (visibilityState: DocumentVisibilityState) => ({ visibilityState }) as Document;

afterEach(() => vi.useRealTimers());

describe("first paint", () => {
  it("waits for the first animation frame in a visible window", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "requestAnimationFrame"] });
    const notify = vi.fn();
    onFirstPaint(notify, docIn("visible"));
    vi.advanceTimersByTime(0);
    expect(notify).not.toHaveBeenCalled();
    vi.advanceTimersToNextFrame();
    vi.advanceTimersToNextFrame();
    expect(notify).toHaveBeenCalledTimes(1);
  });

  it("does not wait for frames a hidden window never gets", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "requestAnimationFrame"] });
    const notify = vi.fn();
    onFirstPaint(notify, docIn("hidden"));
    vi.advanceTimersByTime(0);
    expect(notify).toHaveBeenCalledTimes(1);
    vi.advanceTimersToNextFrame();
    expect(notify).toHaveBeenCalledTimes(1);
  });
});
