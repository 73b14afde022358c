// The rows of the gallery worth drawing: those within a screen of what the
// scroll area shows. The rows above and below are stood in for by the room
// they would take, so the scroll bar is the whole list's, while the page
// holds a few dozen cards however large the library. Each drawn row's
// pitch (its top to the next row's top, gaps, strips and borders
// included) is measured and kept by its key; a row never drawn takes the
// pitch last measured for its kind.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from "react";

import type { GalleryRow, RowKind } from "./galleryRows";

// Before anything is measured, at an interface scale of 1.
const FIRST_GUESS: Record<RowKind, number> = { header: 40, cards: 190, "cards-end": 205 };
// Where the area has no height of its own yet (not laid out).
const UNLAID_HEIGHT = 1000;

export interface VirtualRows {
  start: number;
  end: number;
  // Room for the rows before `start` and from `end` on.
  before: number;
  after: number;
  // The element that holds the drawn rows; its `[data-row]` elements (or a
  // `[data-first-row]` container's cards, `data-columns` to a row) are the
  // rows' tops.
  content: RefObject<HTMLDivElement | null>;
}

interface Range {
  start: number;
  end: number;
}

// The tops of the drawn rows, by row index.
function rowTops(content: HTMLElement): [number, number][] {
  const tops: [number, number][] = [];
  for (const element of content.querySelectorAll<HTMLElement>("[data-row], [data-first-row]")) {
    if (element.dataset.row !== undefined) {
      tops.push([Number(element.dataset.row), element.getBoundingClientRect().top]);
      continue;
    }
    const first = Number(element.dataset.firstRow);
    const columns = Math.max(1, Number(element.dataset.columns) || 1);
    const cards = element.children;
    for (let k = 0; k * columns < cards.length; k += 1) tops.push([first + k, cards[k * columns].getBoundingClientRect().top]);
  }
  return tops.sort((a, b) => a[0] - b[0]);
}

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
  const [measured, setMeasured] = useState(0);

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
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the pitches are refs: a new `layout` resets them, `measured` counts the measurements that changed one
  }, [rows, scale, layout, measured]);

  const compute = useCallback((): Range => {
    const element = area.current;
    const height = element && element.clientHeight > 0 ? element.clientHeight : UNLAID_HEIGHT;
    const top = (element?.scrollTop ?? 0) - (content.current?.offsetTop ?? 0);
    const last = rows.length;
    const start = Math.max(0, Math.min(last, firstAfter(offsets, top - height)) - 1);
    const end = Math.min(last, firstAfter(offsets, top + 2 * height));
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
      frame = requestAnimationFrame(() => {
        frame = null;
        update();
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

  // After every draw, and whenever the drawn rows change size (a match
  // strip arriving): the pitches of the rows drawn, each up to the next.
  const measure = useCallback(() => {
    const element = content.current;
    if (!element) return;
    const tops = rowTops(element);
    let changed = false;
    for (let k = 0; k + 1 < tops.length; k += 1) {
      const [index, top] = tops[k];
      const [nextIndex, nextTop] = tops[k + 1];
      const row = rows[index];
      if (!row || nextIndex !== index + 1) continue;
      const pitch = nextTop - top;
      if (!(pitch > 0)) continue;
      kindPitch.current.set(row.kind, pitch);
      pitches.current.set(row.key, pitch);
      // A row drawn for the first time is mostly as tall as the others of
      // its kind it was placed by: only a pitch that moves the rows below
      // counts them again (and draws again), not every new row of a scroll.
      if (!(Math.abs((placed[index] ?? 0) - pitch) <= 0.5)) changed = true;
    }
    if (changed) setMeasured((count) => count + 1);
  }, [rows, placed]);

  useLayoutEffect(measure);

  useEffect(() => {
    const element = content.current;
    if (!element || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => measure());
    observer.observe(element);
    return () => observer.disconnect();
  }, [measure]);

  const start = Math.min(range.start, rows.length);
  const end = Math.min(Math.max(range.end, start), rows.length);
  return { start, end, before: offsets[start], after: offsets[rows.length] - offsets[end], content };
}
