import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { MvpDial } from "../src/components/MvpDial";
import { useCountUp } from "../src/components/useCountUp";
import { cubicBezier, easeStandard, inverseEasing } from "../src/services/easing";
import { frameListenerCount, onFrame } from "../src/services/frameTicker";
import { mvpGrade } from "../src/services/grades";
import { bandIndexOf, DIAL_BANDS } from "../src/services/mvpDial";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// Solves x(t) = p by fine bisection: the reference the curve must match.
function reference(x1: number, y1: number, x2: number, y2: number, p: number): number {
  const at = (a: number, b: number, t: number) => 3 * (1 - t) ** 2 * t * a + 3 * (1 - t) * t * t * b + t ** 3;
  let low = 0;
  let high = 1;
  for (let i = 0; i < 60; i += 1) {
    const mid = (low + high) / 2;
    if (at(x1, x2, mid) < p) low = mid;
    else high = mid;
  }
  return at(y1, y2, (low + high) / 2);
}

describe("easing", () => {
  it.each([
    [0.4, 0, 0.2, 1],
    [0, 0, 1, 1],
    [0.9, 0.1, 1, 0],
    [0, 0.9, 0.1, 1],
  ])("cubic-bezier(%s, %s, %s, %s) follows its curve", (x1, y1, x2, y2) => {
    const curve = cubicBezier(x1, y1, x2, y2);
    for (const p of [0.01, 0.1, 0.25, 0.5, 0.75, 0.9, 0.99]) expect(curve(p)).toBeCloseTo(reference(x1, y1, x2, y2, p), 3);
    expect([curve(-1), curve(0), curve(1), curve(2)]).toEqual([0, 0, 1, 1]);
  });

  it("inverts an easing to within the bisection's resolution", () => {
    for (const p of [0.05, 0.3, 0.5, 0.8, 0.97]) expect(inverseEasing(easeStandard, easeStandard(p))).toBeCloseTo(p, 5);
    expect([inverseEasing(easeStandard, -0.5), inverseEasing(easeStandard, 0), inverseEasing(easeStandard, 1)]).toEqual([0, 0, 1]);
  });
});

describe("the shared frame ticker", () => {
  it("serves every listener from one frame loop that stops with the last one", () => {
    const request = vi.spyOn(window, "requestAnimationFrame");
    const seen: string[] = [];
    const stopA = onFrame(() => seen.push("a"));
    const stopB = onFrame(() => seen.push("b"));
    expect(request).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(16);
    expect(seen).toEqual(["a", "b"]);
    stopA();
    stopB();
    expect(frameListenerCount()).toBe(0);
    const before = request.mock.calls.length;
    vi.advanceTimersByTime(100);
    expect(request.mock.calls.length).toBe(before);
  });
});

function Counter(props: { target: number; active?: boolean; reducedMotion?: boolean; durationMs?: number }) {
  const value = useCountUp(props.target, { ...props, from: 10 });
  return <span data-testid="value">{value}</span>;
}

describe("a count-up value", () => {
  const value = (view: ReturnType<typeof render>) => Number(view.getByTestId("value").textContent);
  it("holds its start while inactive, reaches the target exactly, and jumps there with reduced motion", () => {
    const view = render(<Counter target={100} active={false} />);
    expect(value(view)).toBe(10);
    view.rerender(<Counter target={100} durationMs={900} />);
    act(() => vi.advanceTimersByTime(450));
    expect(value(view)).toBeGreaterThan(10);
    expect(value(view)).toBeLessThan(100);
    act(() => vi.advanceTimersByTime(600));
    expect(value(view)).toBe(100);
    expect(frameListenerCount()).toBe(0);
    view.rerender(<Counter target={250} reducedMotion />);
    expect(value(view)).toBe(250);
  });
});

// Mounts the dial and records each letter it shows, with the time it first
// showed, until the animation has ended.
function playDial(score: number, props: { reducedMotion?: boolean } = {}) {
  const grade = mvpGrade(score)!.grade;
  const view = render(<MvpDial score={score} grade={grade} active {...props} />);
  const letters: Array<{ letter: string; at: number }> = [];
  const letter = () => view.container.querySelector(".mvp-dial__letter")!;
  const start = performance.now();
  for (let t = 0; t <= 2600; t += 8) {
    const shown = letter().textContent ?? "";
    if (letters.at(-1)?.letter !== shown) letters.push({ letter: shown, at: performance.now() - start });
    act(() => vi.advanceTimersByTime(8));
  }
  return { view, letters, letter };
}

describe("the MVP dial", () => {
  it("steps 75 through F to B and ends on A- when the sweep reaches it, at the very end", () => {
    const { letters } = playDial(75);
    expect(letters.map((l) => l.letter)).toEqual(["?", "F", "E", "D", "C", "B", "A-"]);
    expect(letters.at(-1)!.at).toBeGreaterThanOrEqual(2400);
    const atOf = (letter: string) => letters.find((l) => l.letter === letter)!.at;
    // Each band at the moment the eased sweep passes its lower bound.
    expect(atOf("C") - atOf("F")).toBeCloseTo(inverseEasing(easeStandard, 40 / 75) * 2400, -1.5);
  });

  it("shows F for exactly 10 until the end, then E-", () => {
    const { letters } = playDial(10);
    expect(letters.map((l) => l.letter)).toEqual(["?", "F", "E-"]);
    expect(letters.at(-1)!.at).toBeGreaterThanOrEqual(2400);
  });

  it("shows a score in band F as its grade from the start", () => {
    expect(playDial(5).letters.map((l) => l.letter)).toEqual(["?", "F"]);
  });

  it("ends 89.95 on S- in band A's colour", () => {
    const { letter } = playDial(89.95);
    expect(letter().textContent).toBe("S-");
    expect(DIAL_BANDS[bandIndexOf(89.95)].letter).toBe("A");
    expect(letter().getAttribute("style")).toContain("rgb(255, 199, 0)");
  });

  it("shows the end state at once with reduced motion, and empties when turned off", () => {
    const view = render(<MvpDial score={75} grade="A-" active reducedMotion />);
    const q = (selector: string) => view.container.querySelector(selector) as SVGElement | HTMLElement;
    expect(q(".mvp-dial__letter").textContent).toBe("A-");
    expect(q(".mvp-dial__score").textContent).toBe("75.0");
    const sweep = q(".mvp-dial__sweep");
    expect(sweep.style.transition).toBe("none");
    const full = Number(sweep.getAttribute("stroke-dasharray"));
    expect(Number(sweep.style.strokeDashoffset)).toBeCloseTo(full * 0.25, 3);
    view.rerender(<MvpDial score={75} grade="A-" active={false} reducedMotion />);
    expect(q(".mvp-dial__letter").textContent).toBe("?");
    expect(Number(sweep.style.strokeDashoffset)).toBeCloseTo(full, 3);
  });
});
