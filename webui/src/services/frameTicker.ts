// One animation-frame loop for every animated number, gauge and timeline
// on screen: subscribers get each frame's time stamp; the loop runs only
// while someone listens and someone sees the page (pageSeen): an unseen
// page's animations wait where they are, and their time runs on, so each
// one is at its end, or further along, when the page is seen again.
import { pageSeen } from "./pageSeen";

export type FrameListener = (now: number) => void;

const listeners = new Set<FrameListener>();
let frame: number | null = null;
let ticking = false;
let watching = false;

function schedule(): void {
  if (frame !== null || ticking || listeners.size === 0) return;
  const seen = pageSeen();
  if (!watching) {
    watching = true;
    seen.subscribe((now) => {
      if (now) schedule();
    });
  }
  if (seen.seen()) frame = requestAnimationFrame(tick);
}

function tick(now: number): void {
  frame = null;
  ticking = true;
  for (const listener of Array.from(listeners)) {
    if (!listeners.has(listener)) continue;
    try {
      listener(now);
    } catch (error) {
      console.error("[FrameTicker] a frame listener failed:", error);
    }
  }
  ticking = false;
  schedule();
}

export function onFrame(listener: FrameListener): () => void {
  listeners.add(listener);
  schedule();
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0 && frame !== null) {
      cancelAnimationFrame(frame);
      frame = null;
    }
  };
}

export const frameListenerCount = (): number => listeners.size;

// The time stamp frames are measured against.
export const frameClock = (): number => performance.now();

// Runs each step once its time (ms after the start) has come, on the
// shared loop; the returned function cancels every step not yet run.
export interface TimedStep {
  at: number;
  run: () => void;
}

export function runTimeline(steps: readonly TimedStep[], start = frameClock()): () => void {
  const pending = [...steps].sort((a, b) => a.at - b.at);
  if (pending.length === 0) return () => {};
  let stop: (() => void) | null = null;
  const cancel = () => {
    pending.length = 0;
    stop?.();
    stop = null;
  };
  stop = onFrame((now) => {
    const elapsed = now - start;
    while (pending.length > 0 && pending[0].at <= elapsed) pending.shift()!.run();
    if (pending.length === 0) cancel();
  });
  return cancel;
}
