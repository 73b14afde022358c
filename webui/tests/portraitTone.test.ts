import { describe, expect, it } from "vitest";

import { scaledWidth, treatPixels } from "../src/workers/portraitTone";

const accent = { r: 200, g: 100, b: 50 };

describe("portrait tone treatment", () => {
  it("leaves fully transparent pixels as they are", () => {
    const data = new Uint8ClampedArray([10, 20, 30, 0]);
    treatPixels(data, 1, 1, accent);
    expect(Array.from(data)).toEqual([10, 20, 30, 0]);
  });

  it("maps black and white to the ends of the ramp without dither", () => {
    const data = new Uint8ClampedArray([0, 0, 0, 255, 255, 255, 255, 128]);
    treatPixels(data, 2, 1, accent);
    // black: contrast gives 0 (clamped), the dark end = accent * 0.34
    expect(Array.from(data.slice(0, 4))).toEqual([68, 34, 17, 255]);
    // white: 0.5 * 1.35 + 0.46 = 1.135 -> 1, the light end; alpha untouched
    expect(Array.from(data.slice(4))).toEqual([247, 238, 238, 128]);
  });

  it("lifts a mid-grey to 0.46 and dithers it by at most 0.07 of the mid weight", () => {
    const width = 4;
    const height = 4;
    const data = new Uint8ClampedArray(width * height * 4);
    // L = 0.5 before contrast: 127.5 is not a byte, so use the grey that lands closest.
    for (let i = 0; i < data.length; i += 4) data.set([128, 128, 128, 255], i);
    treatPixels(data, width, height, { r: 0, g: 0, b: 0 });
    const l0 = ((128 / 255 - 0.5) * 1.35 + 0.46);
    const w = 1 - Math.abs(l0 - 0.5) * 2;
    const reds = new Set<number>();
    for (let i = 0; i < data.length; i += 4) {
      const l = data[i] / 247;
      expect(Math.abs(l - l0)).toBeLessThanOrEqual(0.07 * w + 1 / 247);
      reds.add(data[i]);
    }
    expect(reds.size).toBeGreaterThan(4);
  });

  it("keeps the aspect ratio when scaling to the target height", () => {
    expect(scaledWidth(320, 640, 1280)).toBe(640);
    expect(scaledWidth(333, 1000, 1280)).toBe(426);
  });
});
