// One value written `delayMs` after its last change; a write still waiting
// when the component goes is made then rather than lost.
import { useCallback, useEffect, useRef } from "react";

export function useDelayedWrite<T>(write: (value: T) => void, delayMs: number) {
  const pending = useRef<{ timer: ReturnType<typeof setTimeout>; value: T } | null>(null);
  const latestWrite = useRef(write);
  latestWrite.current = write;
  const schedule = useCallback(
    (value: T) => {
      if (pending.current) clearTimeout(pending.current.timer);
      const timer = setTimeout(() => {
        pending.current = null;
        latestWrite.current(value);
      }, delayMs);
      pending.current = { timer, value };
    },
    [delayMs],
  );
  useEffect(
    () => () => {
      const waiting = pending.current;
      if (!waiting) return;
      clearTimeout(waiting.timer);
      pending.current = null;
      latestWrite.current(waiting.value);
    },
    [],
  );
  return schedule;
}
