// The log drawer's list: the newest 500 entries that pass the level, the
// filter and the exclusions, following the end unless the user scrolled up
// or paused. Messages and targets are rendered as text.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";

import { timeOfDay } from "./format";
import { LEVELS, shortTarget, VisibleLog, type Level, type LogEntry } from "./logRing";

const FOLLOW_PX = 24;

const LogLine = memo(function LogLine({ entry }: { entry: LogEntry }) {
  return (
    <div className={`dc-log__line dc-log__line--${entry.level.toLowerCase()}`}>
      <span className="dc-log__time">{timeOfDay(entry.ts)}</span>
      <span className="dc-log__level">{entry.level}</span>
      <span className="dc-log__target">{shortTarget(entry.target)}</span>
      <span className="dc-log__message">{entry.message}</span>
    </div>
  );
});

export interface ConsoleLogViewProps {
  entries: readonly LogEntry[];
  onClear: () => void;
  onExport: () => void;
}

export function ConsoleLogView({ entries, onClear, onExport }: ConsoleLogViewProps) {
  const [minLevel, setMinLevel] = useState<Level>("INFO");
  const [filter, setFilter] = useState("");
  const [exclude, setExclude] = useState("");
  const [paused, setPaused] = useState(false);
  const following = useRef(true);
  const list = useRef<HTMLDivElement>(null);

  const visible = useRef<VisibleLog | null>(null);
  visible.current ??= new VisibleLog();
  const view = visible.current;
  const { count, lines } = useMemo(() => view.update(entries, { minLevel, filter, exclude }), [view, entries, minLevel, filter, exclude]);

  useLayoutEffect(() => {
    if (!following.current || paused) return;
    const frame = requestAnimationFrame(() => {
      const box = list.current;
      if (box) box.scrollTop = box.scrollHeight;
    });
    return () => cancelAnimationFrame(frame);
  }, [count, paused]);

  useEffect(() => {
    following.current = true;
  }, []);

  const scrolled = () => {
    const box = list.current;
    if (box) following.current = box.scrollHeight - box.scrollTop - box.clientHeight < FOLLOW_PX;
  };

  return (
    <div className="dc-log">
      <div className="dc-log__bar">
        <select aria-label="minimum level" value={minLevel} onChange={(e) => setMinLevel(e.target.value as Level)}>
          {LEVELS.map((level) => (
            <option key={level} value={level}>
              {level}+
            </option>
          ))}
        </select>
        <input className="dc-input" placeholder="filter…" value={filter} onChange={(e) => setFilter(e.target.value)} />
        <input
          className="dc-input"
          placeholder="exclude… (e.g. tick)"
          value={exclude}
          onChange={(e) => setExclude(e.target.value)}
        />
        <button type="button" className="dc-button" onClick={() => setPaused((p) => !p)}>
          {paused ? "Resume" : "Pause"}
        </button>
        <button type="button" className="dc-button" onClick={onClear}>
          Clear
        </button>
        <button type="button" className="dc-button" onClick={onExport}>
          Export
        </button>
        <span className="dc-muted dc-log__count">
          {count}/{entries.length}
        </span>
      </div>
      <div className="dc-log__lines" ref={list} onScroll={scrolled}>
        {lines.map((entry) => (
          <LogLine key={entry.id} entry={entry} />
        ))}
      </div>
    </div>
  );
}
