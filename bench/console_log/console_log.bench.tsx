// One refresh of the open log drawer (the ring copied and the view
// committed with one new record) over a full ring of 5000 entries against
// one of 500: only the newest 500 matching lines are drawn, so the full
// ring costs little more than the small one.
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import { bench, describe } from "vitest";

import { ConsoleLogView } from "../../webui/src/devconsole/ConsoleLogView";
import { LogRing } from "../../webui/src/devconsole/logRing";

const TARGETS = ["quillmarsh_rarivuzaz_lib::poller", "quillmarsh_rarivuzaz_lib::reader::live", "quillmarsh_rarivuzaz_lib::capture"];
const LEVELS = ["DEBUG", "INFO", "INFO", "WARN"] as const;

function drawer(size: number): { refresh: () => void; root: Root } {
  const ring = new LogRing();
  let n = 0;
  const push = () => {
    ring.push({
      ts: 1_760_000_000_000 + n,
      level: LEVELS[n % LEVELS.length],
      target: TARGETS[n % TARGETS.length],
      message: `tick ${n}: read syscalls rpm=549 entities=38 players=12`,
    });
    n += 1;
  };
  for (let i = 0; i < size; i += 1) push();
  const host = document.createElement("div");
  document.body.appendChild(host);
  const root = createRoot(host);
  const noop = () => {};
  const refresh = () => {
    push();
    const copy = ring.entries.slice();
    flushSync(() => root.render(<ConsoleLogView entries={copy} onClear={noop} onExport={noop} />));
  };
  refresh();
  return { refresh, root };
}

describe("console log refresh", () => {
  const small = drawer(500);
  const full = drawer(5000);
  bench("500 entries", () => small.refresh(), { time: 1500, warmupTime: 300 });
  bench("5000 entries", () => full.refresh(), { time: 1500, warmupTime: 300 });
});
