// A number that counts up to its target along an easing, on the shared
// frame loop. Not active: the start value; reduced motion or no duration:
// the target at once.
import { useEffect, useState } from "react";

import { easeOutQuart, type Easing } from "../services/easing";
import { frameClock, onFrame } from "../services/frameTicker";

export interface CountUpOptions {
  active?: boolean;
  durationMs?: number;
  from?: number;
  reducedMotion?: boolean;
  easing?: Easing;
}

export function useCountUp(target: number, options: CountUpOptions = {}): number {
  const { active = true, durationMs = 900, from = 0, reducedMotion = false, easing = easeOutQuart } = options;
  const immediate = reducedMotion || durationMs <= 0;
  const [value, setValue] = useState(() => (!active ? from : immediate ? target : from));

  useEffect(() => {
    if (!active) {
      setValue(from);
      return;
    }
    if (immediate) {
      setValue(target);
      return;
    }
    setValue(from);
    const start = frameClock();
    const stop = onFrame((now) => {
      const progress = Math.min(1, Math.max(0, (now - start) / durationMs));
      setValue(progress >= 1 ? target : from + (target - from) * easing(progress));
      if (progress >= 1) stop();
    });
    return stop;
  }, [active, immediate, target, from, durationMs, easing]);

  return value;
}
