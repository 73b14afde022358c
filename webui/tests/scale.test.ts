import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { canLeave, registerLeaveGuard } from "../src/services/leaveGuard";
import { setUiScale, uiScaleFor } from "../src/services/scale";

describe("interface scale", () => {
  it.each([
    [1920, 1080, "medium", 1.25],
    [1920, 1080, "large", 1.5],
    [1024, 768, "small", 0.6],
    [1536, 864, "huge", 1],
    [900, 1600, "medium", Math.sqrt((900 / 1536) * (1600 / 864))],
    [3840, 2160, "medium", 1.25],
    [0, 0, "medium", 1],
  ])("%i by %i at %s gives %d", (w, h, size, scale) => {
    expect(uiScaleFor(w, h, size)).toBeCloseTo(scale, 10);
  });

  describe("on the page", () => {
    beforeEach(() => vi.useFakeTimers({ toFake: ["requestAnimationFrame"] }));
    afterEach(() => vi.useRealTimers());
    const resize = (w: number, h: number) => {
      Object.assign(window, { innerWidth: w, innerHeight: h });
      window.dispatchEvent(new Event("resize"));
    };
    const scale = () => document.documentElement.style.getPropertyValue("--ui-scale");

    it("applies at once and follows resizes, one recomputation a frame", () => {
      resize(1536, 864);
      setUiScale("large");
      expect(scale()).toBe("1.2");
      const frames = vi.spyOn(window, "requestAnimationFrame");
      resize(1024, 768);
      resize(1920, 1080);
      expect(frames).toHaveBeenCalledTimes(1);
      expect(scale()).toBe("1.2");
      vi.advanceTimersToNextFrame();
      expect(scale()).toBe("1.5");
      setUiScale();
      expect(scale()).toBe("1.5");
    });
  });
});

describe("leave guard", () => {
  it("allows leaving without a guard and asks the one registered", async () => {
    expect(await canLeave()).toBe(true);
    const release = registerLeaveGuard(async () => false);
    expect(await canLeave()).toBe(false);
    release();
    expect(await canLeave()).toBe(true);
  });

  it("releasing a replaced guard leaves the newer one", async () => {
    const releaseA = registerLeaveGuard(() => true);
    const releaseB = registerLeaveGuard(() => false);
    releaseA();
    expect(await canLeave()).toBe(false);
    releaseB();
    expect(await canLeave()).toBe(true);
  });

  it("a guard that throws lets navigation proceed", async () => {
    const release = registerLeaveGuard(() => {
      throw new Error("broken");
    });
    expect(await canLeave()).toBe(true);
    release();
  });
});
