// The rows of the gallery worth drawing: those within half a screen of what
// the scroll area shows, each laid at its own place in the whole list's
// height, so the scroll bar is the whole list's while the page holds a few
// dozen cards however large the library. The rows are placed absolutely: a
// row drawn or dropped leaves the others' layout as it was.
//
// Each drawn row's pitch (its height with the gap after it, which the
// stylesheet makes part of the row) is measured and kept by its key; a row
// never drawn takes the first pitch measured for its kind, which then stays
// as it is, so the rows above a scroll never move for a guess that changed.
// When a measurement moves the row at the top of the view, the scroll moves
// with it.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from "react";
import { flushSync } from "react-dom";

import type { GalleryRow, RowKind } from "./galleryRows";

// Before anything is measured, at an interface scale of 1.
const FIRST_GUESS: Record<RowKind, number> = { header: 40, cards: 190, "cards-end": 205 };
// How far beyond what the area shows rows are drawn, in heights of the
// area: enough that a steady scroll finds its next row drawn.
const OVERSCAN = 0.5;
// Where the area has no height of its own yet (not laid out).
const UNLAID_HEIGHT = 1000;

export interface DrawnRow {
  index: number;
  // From the top of the rows' box.
  top: number;
}

export interface VirtualRows {
  // In the list's order.
  drawn: readonly DrawnRow[];
  // The whole list's.
  height: number;
  // The box the rows are laid in.
  content: RefObject<HTMLDivElement | null>;
  // The ref of each drawn row's element, which carries its index as
  // `data-row`: measured while it is drawn.
  measured: (element: HTMLElement | null) => (() => void) | void;
}

interface Range {
  start: number;
  end: number;
}

const rowIndex = (element: Element) => Number((element as HTMLElement).dataset.row);

// The first index whose offset is above `y`, searching the sorted offsets.
function firstAfter(offsets: Float64Array, y: number): number {
  let low = 0;
  let high = offsets.length - 1;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (offsets[mid] <= y) low = mid + 1;
    else high = mid;
  }
  return low;
}

// `layout` names what shapes the rows (columns, view, scale): a new one
// forgets what was measured under the old.
export function useVirtualRows(
  area: RefObject<HTMLElement | null>,
  rows: readonly GalleryRow[],
  scale: number,
  layout: string,
): VirtualRows {
  const content = useRef<HTMLDivElement | null>(null);
  const pitches = useRef(new Map<string, number>());
  const kindPitch = useRef(new Map<RowKind, number>());
  const measuredLayout = useRef(layout);
  if (measuredLayout.current !== layout) {
    measuredLayout.current = layout;
    pitches.current = new Map();
    kindPitch.current = new Map();
  }
  const [measurements, setMeasurements] = useState(0);

  // Each row's top, and the pitch it was placed with.
  const { offsets, placed } = useMemo(() => {
    const out = new Float64Array(rows.length + 1);
    const used = new Float64Array(rows.length);
    for (let i = 0; i < rows.length; i += 1) {
      const row = rows[i];
      const pitch = pitches.current.get(row.key) ?? kindPitch.current.get(row.kind) ?? FIRST_GUESS[row.kind] * scale;
      used[i] = pitch;
      out[i + 1] = out[i] + pitch;
    }
    return { offsets: out, placed: used };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the pitches are refs: a new `layout` resets them, `measurements` counts the measurements that changed one
  }, [rows, scale, layout, measurements]);

  const compute = useCallback((): Range => {
    const element = area.current;
    const height = element && element.clientHeight > 0 ? element.clientHeight : UNLAID_HEIGHT;
    const top = (element?.scrollTop ?? 0) - (content.current?.offsetTop ?? 0);
    const last = rows.length;
    const ahead = height * OVERSCAN;
    const start = Math.max(0, Math.min(last, firstAfter(offsets, top - ahead)) - 1);
    const end = Math.min(last, firstAfter(offsets, top + height + ahead));
    return { start, end: Math.max(end, Math.min(last, start + 1)) };
  }, [area, rows, offsets]);

  const [range, setRange] = useState<Range>(() => ({ start: 0, end: 0 }));
  const update = useCallback(() => {
    const next = compute();
    setRange((current) => (current.start === next.start && current.end === next.end ? current : next));
  }, [compute]);

  // Before paint, so a new list or a new measurement never shows a gap.
  useLayoutEffect(update, [update]);

  useEffect(() => {
    const element = area.current;
    if (!element) return;
    let frame: number | null = null;
    const onScroll = () => {
      if (frame !== null) return;
      // Drawn within the frame that scrolled: left to React's own timing the
      // new rows come a frame late, after a layout of the old ones.
      frame = requestAnimationFrame(() => {
        frame = null;
        flushSync(update);
      });
    };
    element.addEventListener("scroll", onScroll, { passive: true });
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(onScroll);
    observer?.observe(element);
    return () => {
      element.removeEventListener("scroll", onScroll);
      observer?.disconnect();
      if (frame !== null) cancelAnimationFrame(frame);
    };
  }, [area, update]);

  const start = Math.min(range.start, rows.length);
  const end = Math.min(Math.max(range.end, start), rows.length);

  // A row's measured pitch, kept; whether it moves the rows after it.
  const record = useCallback(
    (index: number, pitch: number): boolean => {
      const row = rows[index];
      if (!row || !(pitch > 0)) return false;
      pitches.current.set(row.key, pitch);
      if (!kindPitch.current.has(row.kind)) kindPitch.current.set(row.kind, pitch);
      return !(Math.abs((placed[index] ?? 0) - pitch) <= 0.5);
    },
    [rows, placed],
  );
  const recordRef = useRef(record);
  useLayoutEffect(() => {
    recordRef.current = record;
  }, [record]);

  // Rows drawn for the first time are measured before paint, as they are
  // placed; every drawn row is watched for a change of its size after that
  // (a match strip arriving, a title).
  const measureNew = useCallback(() => {
    const element = content.current;
    if (!element) return;
    let changed = false;
    for (const drawnRow of element.querySelectorAll<HTMLElement>("[data-row]")) {
      const index = rowIndex(drawnRow);
      if (pitches.current.has(rows[index]?.key)) continue;
      if (record(index, drawnRow.getBoundingClientRect().height)) changed = true;
    }
    if (changed) setMeasurements((count) => count + 1);
  }, [rows, record]);
  useLayoutEffect(measureNew);
  const observer = useRef<ResizeObserver | null>(null);
  const measured = useCallback((element: HTMLElement | null) => {
    if (!element || typeof ResizeObserver === "undefined") return;
    observer.current ??= new ResizeObserver((entries) => {
      let changed = false;
      for (const entry of entries) {
        const height = entry.borderBoxSize?.[0]?.blockSize ?? entry.target.getBoundingClientRect().height;
        if (recordRef.current(rowIndex(entry.target), height)) changed = true;
      }
      // Drawn again on React's own time, not inside the observer's
      // delivery: rows that drawing adds would come too late for it, which
      // the page reports as an error.
      if (changed) setMeasurements((count) => count + 1);
    });
    const watching = observer.current;
    watching.observe(element);
    return () => watching.unobserve(element);
  }, []);
  useEffect(() => () => observer.current?.disconnect(), []);

  // A measurement that moves the row at the top of the view moves the
  // scroll with it, so what the player looks at stays where it was.
  const shown = useRef({ rows, offsets });
  useLayoutEffect(() => {
    const before = shown.current;
    shown.current = { rows, offsets };
    const element = area.current;
    if (before.rows !== rows || before.offsets === offsets || !element) return;
    const top = element.scrollTop - (content.current?.offsetTop ?? 0);
    if (top <= 0) return;
    const anchor = Math.max(0, firstAfter(before.offsets, top) - 1);
    const moved = offsets[anchor] - before.offsets[anchor];
    if (moved !== 0) element.scrollTop += moved;
  }, [area, rows, offsets]);

  const drawn = useMemo(() => {
    const out: DrawnRow[] = [];
    for (let index = start; index < end; index += 1) out.push({ index, top: offsets[index] });
    return out;
  }, [start, end, offsets]);

  return { drawn, height: offsets[rows.length], content, measured };
}
