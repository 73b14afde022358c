// The drawer's kept view of the ring against the whole ring filtered anew,
// refresh after refresh: records arriving, the ring dropping its oldest,
// more arrivals between two refreshes than the ring holds, a clear and a
// change of filter.
import { describe, expect, it } from "vitest";

import { DRAWN_LINES, entryMatcher, LogRing, RING_CAPACITY, VisibleLog, type LogEntry, type LogFilter } from "../src/devconsole/logRing";

const LEVELS = ["TRACE", "DEBUG", "INFO", "WARN", "ERROR"] as const;

function whole(entries: readonly LogEntry[], filter: LogFilter) {
  const matching = entries.filter(entryMatcher(filter));
  return { count: matching.length, lines: matching.slice(-DRAWN_LINES).map((e) => e.id) };
}

describe("the drawer's kept view", () => {
  it("shows what filtering the whole ring shows after every kind of change", () => {
    const ring = new LogRing();
    const view = new VisibleLog();
    let n = 0;
    let seed = 7;
    const random = (below: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % below;
    };
    const push = (count: number) => {
      for (let i = 0; i < count; i += 1, n += 1)
        ring.push({ ts: n, level: LEVELS[random(5)], target: `quillmarsh_rarivuzaz_lib::t${random(4)}`, message: `tick ${n} ${random(3) ? "ok" : "slow"}` });
    };
    const filters: LogFilter[] = [
      { minLevel: "INFO", filter: "", exclude: "" },
      { minLevel: "DEBUG", filter: "slow", exclude: "" },
      { minLevel: "TRACE", filter: "", exclude: "t1, t2" },
    ];
    const steps: [string, () => void][] = [
      ["a few", () => push(3)],
      ["none", () => {}],
      ["past the capacity", () => push(RING_CAPACITY - ring.size + 40)],
      ["more than the ring holds at once", () => push(RING_CAPACITY + 123)],
      ["cleared", () => ring.clear()],
      ["after the clear", () => push(700)],
      ["up to full again", () => push(RING_CAPACITY)],
    ];
    for (const filter of filters) {
      for (const [name, step] of steps) {
        step();
        const copy = ring.entries.slice();
        const kept = view.update(copy, filter);
        expect({ count: kept.count, lines: kept.lines.map((e) => e.id) }, `${filter.filter}${filter.exclude}: ${name}`).toEqual(
          whole(copy, filter),
        );
      }
    }
  });
});
