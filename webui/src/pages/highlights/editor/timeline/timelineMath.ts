// The timeline's scale and its moves: the ruler's ticks by zoom, where a
// click lands in the reel, reordering by a drop, and resizing a segment by
// one of its handles.
import { collides, isClosed, MIN_SEGMENT_S, clipLength, byStart } from "../segments";
import { wholeClip, type ReelClip, type Segment } from "../../useEditorState";

export const PX_PER_SECOND = 20;
export const ZOOM = { min: 0.5, max: 3, step: 0.1, initial: 1 } as const;
export const MIN_TRACK_PX = 100;

export interface Tick {
  at: number;
  label: string | null;
}

export const rulerLabel = (seconds: number) =>
  seconds < 60 ? `${Math.floor(seconds)}s` : `${Math.floor(seconds / 60)}:${String(Math.floor(seconds % 60)).padStart(2, "0")}`;

// Finer ticks the closer the zoom: above 2 every second (a label every 5),
// from 1 to 2 every 2 s (every 10), below 1 every 5 s (every 30).
export function rulerTicks(total: number, zoom: number): Tick[] {
  const [step, labelEvery] = zoom > 2 ? [1, 5] : zoom >= 1 ? [2, 10] : [5, 30];
  const ticks: Tick[] = [];
  for (let at = 0; at <= total + 1e-9; at += step) ticks.push({ at, label: at % labelEvery === 0 ? rulerLabel(at) : null });
  return ticks;
}

export const blockWidth = (clip: Pick<ReelClip, "duration">, zoom: number) => clipLength(clip) * PX_PER_SECOND * zoom;

export const reelLength = (reel: readonly Pick<ReelClip, "duration">[]) => reel.reduce((sum, clip) => sum + clipLength(clip), 0);

// The clip under a time of the whole reel and the offset into it; past the
// last clip, the last clip's end.
export function clipAtTime(reel: readonly ReelClip[], t: number): { id: unknown; offset: number } | null {
  let start = 0;
  for (const clip of reel) {
    const length = clipLength(clip);
    if (start + length >= t) return { id: clip.id, offset: Math.min(length, Math.max(0, t - start)) };
    start += length;
  }
  const last = reel.at(-1);
  return last ? { id: last.id, offset: clipLength(last) } : null;
}

// The dragged clip lands just before the block it was dropped on.
export function droppedOrder(reel: readonly ReelClip[], draggedId: unknown, target: number): ReelClip[] | null {
  const from = reel.findIndex((clip) => clip.id === draggedId);
  if (from < 0 || from === target || target < 0 || target >= reel.length) return null;
  const order = reel.filter((_, index) => index !== from);
  order.splice(target > from ? target - 1 : target, 0, reel[from]);
  return order.every((clip, index) => clip === reel[index]) ? null : order;
}

// One place left or right, from the keyboard.
export function movedOrder(reel: readonly ReelClip[], id: unknown, delta: -1 | 1): ReelClip[] | null {
  const from = reel.findIndex((clip) => clip.id === id);
  const to = from + delta;
  if (from < 0 || to < 0 || to >= reel.length) return null;
  const order = [...reel];
  [order[from], order[to]] = [order[to], order[from]];
  return order;
}

export interface HandleDrag {
  index: number;
  side: "left" | "right";
  start: number;
  end: number | null;
  length: number;
  segments: Segment[];
}

// The segments after moving a handle by `shift` seconds, or null when the
// move would overlap another segment (the segment then stays where it was
// last valid).
export function draggedSegments(drag: HandleDrag, shift: number): Segment[] | null {
  let { start, end } = drag;
  if (drag.side === "left") {
    start = Math.min(Math.max(0, drag.start + shift), (drag.end ?? drag.length) - MIN_SEGMENT_S);
  } else if (drag.end !== null) {
    end = Math.max(Math.min(drag.length, drag.end + shift), drag.start + MIN_SEGMENT_S);
  }
  const hits = drag.segments.some(
    (segment, index) => index !== drag.index && isClosed(segment) && collides(start, end ?? drag.length, segment),
  );
  if (hits) return null;
  return drag.segments.map((segment, index) => (index === drag.index ? { start, end } : segment)).sort(byStart);
}

// Removing a segment; the last one gone leaves the whole clip.
export function withoutSegment(clip: ReelClip, index: number): Segment[] {
  const left = clip.segments.filter((_, at) => at !== index);
  return left.length > 0 ? left : wholeClip(clip);
}
