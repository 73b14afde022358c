// Incremental rendering: the gallery draws 40 cards, and 40 more whenever
// the user scrolls within one screen of the bottom, or while the first
// ones do not fill the area. A new sort, filter, view or layout starts
// again at 40, from the top.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";

export const RENDER_STEP = 40;

// `cardsWithin` says how many cards a limit lets through (the grouped
// layout lets a whole group cross it).
export function useRenderLimit(
  scrollArea: RefObject<HTMLElement | null>,
  resetKey: string,
  cardsWithin: (limit: number) => number,
  total: number,
): number {
  const [state, setState] = useState({ key: resetKey, limit: RENDER_STEP });
  let limit = state.limit;
  if (state.key !== resetKey) {
    limit = RENDER_STEP;
    setState({ key: resetKey, limit });
  }
  // A new list starts at its top, or the old scroll position would pull
  // in the next steps at once.
  const shownKey = useRef(resetKey);
  useLayoutEffect(() => {
    if (shownKey.current === resetKey) return;
    shownKey.current = resetKey;
    if (scrollArea.current) scrollArea.current.scrollTop = 0;
  }, [scrollArea, resetKey]);

  const rendered = cardsWithin(limit);
  const more = rendered < total;

  useEffect(() => {
    const area = scrollArea.current;
    if (!area || !more) return;
    const nearBottom = () => area.scrollHeight - area.scrollTop - area.clientHeight < area.clientHeight;
    const grow = () => {
      if (nearBottom()) setState((current) => ({ ...current, limit: current.limit + RENDER_STEP }));
    };
    // After every change of the limit or the list, and on scroll at most
    // once a frame.
    grow();
    let frame: number | null = null;
    const onScroll = () => {
      if (frame !== null) return;
      frame = requestAnimationFrame(() => {
        frame = null;
        grow();
      });
    };
    area.addEventListener("scroll", onScroll, { passive: true });
    return () => {
      area.removeEventListener("scroll", onScroll);
      if (frame !== null) cancelAnimationFrame(frame);
    };
  }, [scrollArea, more, limit, rendered, total]);

  return limit;
}
