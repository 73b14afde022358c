// A full-size canvas of rising ash and embers behind the verdict, with a
// shock-ring burst the verdict fires when the grade is revealed. It sizes
// itself to its parent, starts animating once the page is idle, plays
// through the reveal and then holds its last frame (a verdict left open,
// on a second screen or through the next matches, costs nothing), pauses
// while nobody sees the page and, with reduced motion, draws one still
// frame after every sizing. A burst (the reveal, a replay) plays it again
// for a while. How long it plays is counted on the clock from the opening,
// not from the first frame drawn: on a busy machine that frame comes late,
// and the ash would move on for as long past the reveal.
import { useEffect, useImperativeHandle, useRef, type Ref } from "react";

import { pageSeen } from "../../services/pageSeen";
import { ASH_COLOR, AshField, cssSize, OPACITY_BUCKETS, pixelRatio, type Circle, type FrameDraw } from "./ashfall";

export interface AshfallHandle {
  burst(): void;
  // Moves the ash again for a whole reveal (a replay).
  play(): void;
}

export interface AshfallCanvasProps {
  accentColor?: string;
  reducedMotion?: boolean;
  className?: string;
  ref?: Ref<AshfallHandle>;
}

const DEFAULT_ACCENT = "#9D2C2B";
const START_DELAY_MS = 250;
// How long the ash moves: past the reveal's last stage (about 6.3 s with
// its bars' count), and after a burst long enough for its ring to fade.
export const ASHFALL_PLAY_MS = 8000;
export const ASHFALL_BURST_PLAY_MS = 3000;

function fillBuckets(context: CanvasRenderingContext2D, buckets: Circle[][], color: string): void {
  context.fillStyle = color;
  buckets.forEach((circles, bucket) => {
    if (circles.length === 0) return;
    context.globalAlpha = (bucket + 0.5) / OPACITY_BUCKETS;
    context.beginPath();
    for (const c of circles) {
      context.moveTo(c.x + c.radius, c.y);
      context.arc(c.x, c.y, c.radius, 0, Math.PI * 2);
    }
    context.fill();
  });
}

function paint(context: CanvasRenderingContext2D, field: AshField, draw: FrameDraw, accent: string): void {
  context.clearRect(0, 0, field.width, field.height);
  fillBuckets(context, draw.ash, ASH_COLOR);
  fillBuckets(context, draw.embers, accent);
  context.strokeStyle = accent;
  for (const ring of draw.rings) {
    context.globalAlpha = ring.opacity;
    context.lineWidth = ring.lineWidth;
    context.beginPath();
    context.arc(ring.x, ring.y, ring.radius, 0, Math.PI * 2);
    context.stroke();
  }
  context.globalAlpha = 1;
}

function paintStill(context: CanvasRenderingContext2D, field: AshField, accent: string): void {
  context.clearRect(0, 0, field.width, field.height);
  for (const p of field.particles) {
    context.globalAlpha = p.baseAlpha * 0.8;
    context.fillStyle = p.ember ? accent : ASH_COLOR;
    context.beginPath();
    context.arc(p.x, p.y, p.radius, 0, Math.PI * 2);
    context.fill();
  }
  context.globalAlpha = 1;
}

export function AshfallCanvas({ accentColor = DEFAULT_ACCENT, reducedMotion = false, className, ref }: AshfallCanvasProps) {
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const fieldRef = useRef<AshField | null>(null);
  const playRef = useRef<((forMs: number) => void) | null>(null);
  const accentRef = useRef(accentColor);
  accentRef.current = accentColor;

  useImperativeHandle(
    ref,
    () => ({
      burst: () => {
        fieldRef.current?.burst();
        playRef.current?.(ASHFALL_BURST_PLAY_MS);
      },
      play: () => playRef.current?.(ASHFALL_PLAY_MS),
    }),
    [],
  );

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const field = new AshField(reducedMotion);
    fieldRef.current = field;
    const context = canvas.getContext("2d");
    if (!context) {
      console.warn("Ashfall canvas: 2D context unavailable, backdrop will render empty");
      return () => {
        fieldRef.current = null;
      };
    }

    const size = () => {
      const parent = canvas.parentElement;
      if (!parent) return;
      const rect = parent.getBoundingClientRect();
      const width = cssSize(rect.width);
      const height = cssSize(rect.height);
      const ratio = pixelRatio(window.devicePixelRatio);
      canvas.width = Math.round(width * ratio);
      canvas.height = Math.round(height * ratio);
      canvas.style.width = `${width}px`;
      canvas.style.height = `${height}px`;
      context.setTransform(ratio, 0, 0, ratio, 0, 0);
      field.resize(width, height);
      // A new size clears the canvas: a field that holds still is drawn again.
      if (reducedMotion) paintStill(context, field, accentRef.current);
      else if (frame === null) paint(context, field, field.frame(lastDrawn ?? performance.now()), accentRef.current);
    };

    const seen = pageSeen();
    let frame: number | null = null;
    let pendingStart: { cancel: () => void } | null = null;
    // Frames are drawn until then (a frame time stamp); nothing moves after.
    let playUntil = performance.now() + ASHFALL_PLAY_MS;
    // The time of the last frame drawn: a repaint for a new size draws that
    // frame again rather than move the field on.
    let lastDrawn: number | null = null;
    const step = (now: number) => {
      frame = null;
      lastDrawn = now;
      paint(context, field, field.frame(now), accentRef.current);
      if (now < playUntil && seen.seen()) frame = requestAnimationFrame(step);
    };
    const stop = () => {
      pendingStart?.cancel();
      pendingStart = null;
      if (frame !== null) cancelAnimationFrame(frame);
      frame = null;
    };
    const playing = () => performance.now() < playUntil;
    const begin = () => {
      pendingStart = null;
      if (frame === null && seen.seen() && playing()) frame = requestAnimationFrame(step);
    };
    const scheduleStart = () => {
      if (typeof window.requestIdleCallback === "function") {
        const handle = window.requestIdleCallback(begin, { timeout: START_DELAY_MS });
        pendingStart = { cancel: () => window.cancelIdleCallback(handle) };
      } else {
        const handle = window.setTimeout(begin, START_DELAY_MS);
        pendingStart = { cancel: () => window.clearTimeout(handle) };
      }
    };
    playRef.current = (forMs: number) => {
      if (reducedMotion) return;
      playUntil = Math.max(playUntil, performance.now() + forMs);
      if (pendingStart === null) begin();
    };
    const onSeen = (now: boolean) => {
      if (!now) stop();
      else if (frame === null && pendingStart === null) begin();
    };

    size();
    let observer: ResizeObserver | null = null;
    if (typeof ResizeObserver === "function" && canvas.parentElement) {
      observer = new ResizeObserver(size);
      observer.observe(canvas.parentElement);
    } else {
      window.addEventListener("resize", size);
    }
    let unsubscribe: (() => void) | null = null;
    if (!reducedMotion) {
      if (seen.seen()) scheduleStart();
      unsubscribe = seen.subscribe(onSeen);
    }

    return () => {
      stop();
      observer?.disconnect();
      window.removeEventListener("resize", size);
      unsubscribe?.();
      playRef.current = null;
      fieldRef.current = null;
    };
  }, [reducedMotion]);

  return <canvas ref={canvasRef} className={["ashfall-canvas", className].filter(Boolean).join(" ")} aria-hidden="true" />;
}
