// Finds the element a tour step explains. A step without a selector is
// ready at once; otherwise the element must be there with a size, which
// may take its page a moment: the lookup is tried again every 50 ms, 60
// times at most, after which the step shows without a target (its card in
// the middle of the window). While the step shows, the target's box
// follows its size and the window's.
import { useEffect, useState } from "react";

import type { Box } from "./placement";
import type { TourStep } from "./tourSteps";

export const POLL_MS = 50;
export const MAX_TRIES = 60;

export interface TourTarget {
  box: Box | null;
  ready: boolean;
}

// A navigation tab inside a section header stands for the whole header.
export function findTarget(selector: string, root: ParentNode = document): Element | null {
  let element: Element | null;
  try {
    element = root.querySelector(selector);
  } catch {
    return null;
  }
  if (element && selector.includes("desktop.nav.tab")) element = element.closest(".wizard-section-header") ?? element;
  return element;
}

const boxOf = (element: Element): Box => {
  const rect = element.getBoundingClientRect();
  return { left: rect.left, top: rect.top, width: rect.width, height: rect.height };
};

export function useTourTarget(step: TourStep, stepIndex: number, active: boolean): TourTarget {
  const [target, setTarget] = useState<TourTarget>({ box: null, ready: false });

  useEffect(() => {
    if (!active) return;
    setTarget({ box: null, ready: false });
    const selector = step.targetSelector;
    if (!selector) {
      setTarget({ box: null, ready: true });
      return;
    }
    let timer: ReturnType<typeof setTimeout> | undefined;
    let observer: ResizeObserver | undefined;
    let found: Element | null = null;
    let retries = 0;
    const follow = () => {
      if (found) setTarget({ box: boxOf(found), ready: true });
    };
    const look = () => {
      const element = findTarget(selector);
      const box = element ? boxOf(element) : null;
      if (element && box && box.width > 0 && box.height > 0) {
        found = element;
        setTarget({ box, ready: true });
        if (typeof ResizeObserver === "function") {
          observer = new ResizeObserver(follow);
          observer.observe(element);
        }
        return;
      }
      if (retries >= MAX_TRIES) {
        setTarget({ box: null, ready: true });
        return;
      }
      retries += 1;
      timer = setTimeout(look, POLL_MS);
    };
    look();
    window.addEventListener("resize", follow);
    return () => {
      clearTimeout(timer);
      observer?.disconnect();
      window.removeEventListener("resize", follow);
    };
  }, [step, stepIndex, active]);

  return target;
}
