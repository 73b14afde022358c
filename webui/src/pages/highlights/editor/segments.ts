// The parts of a clip the reel keeps: marking them in and out at the
// player's time, the rule that two of them never overlap, and the ranges
// the player plays. A segment whose `end` is null is still being marked.
import type { ClipItem } from "../../../services/notices";
import { DEFAULT_SEGMENT_S, type Segment } from "../useEditorState";

export interface Range {
  start: number;
  end: number;
}

// Shorter segments are refused: the export would cut nothing usable.
export const MIN_SEGMENT_S = 0.5;

const positive = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value) && value > 0;

// A clip's length as the reel counts it before the media says otherwise.
export const clipLength = (clip: Pick<ClipItem, "duration">): number =>
  positive(clip.duration) ? clip.duration : DEFAULT_SEGMENT_S;

export const isClosed = (segment: Segment): segment is Range => segment.end !== null;

// [a, b] against a closed segment: it starts inside it, ends inside it, or
// covers it whole.
export function collides(a: number, b: number, segment: Range): boolean {
  const { start: s, end: e } = segment;
  return (s <= a && a < e) || (s < b && b <= e) || (a <= s && b >= e);
}

export const byStart = (a: Segment, b: Segment) => a.start - b.start;

// What plays: the closed segments in time order.
export const playableRanges = (segments: readonly Segment[]): Range[] => segments.filter(isClosed).sort(byStart);

export const openIndex = (segments: readonly Segment[]) => segments.findIndex((segment) => segment.end === null);

// A clip added to the reel keeps all of itself until the user marks a
// part of it.
const UNMARKED_SLACK_S = 0.1;
export function keepsWholeClip(segments: readonly Segment[], d: number): boolean {
  if (segments.length !== 1) return false;
  const [only] = segments;
  return only.start === 0 && only.end !== null && only.end >= d - UNMARKED_SLACK_S;
}

// Mark in at `t` on a clip of duration `d`: moves the open segment's start,
// or opens a new one outside every closed segment (the first mark of a
// clip that still keeps all of itself starts its selection afresh). Null
// when nothing changes (and so no undo step is due).
export function markIn(segments: readonly Segment[], t: number, d: number): Segment[] | null {
  if (!(t >= 0) || t >= d) return null;
  const open = openIndex(segments);
  if (open >= 0) return segments.map((segment, index) => (index === open ? { start: t, end: null } : segment));
  if (keepsWholeClip(segments, d)) return [{ start: t, end: null }];
  if (segments.some((segment) => isClosed(segment) && segment.start <= t && t < segment.end)) return null;
  return [...segments, { start: t, end: null }];
}

// Mark out at `t`: closes the open segment when it is long enough and
// covers no other segment; the list comes back in time order.
export function markOut(segments: readonly Segment[], t: number, d: number): Segment[] | null {
  if (!(t > 0) || t > d) return null;
  const open = openIndex(segments);
  if (open < 0) return null;
  const start = segments[open].start;
  if (t <= start + MIN_SEGMENT_S) return null;
  if (segments.some((segment, index) => index !== open && isClosed(segment) && collides(start, t, segment))) return null;
  return segments.map((segment, index) => (index === open ? { start, end: t } : segment)).sort(byStart);
}

// The selected length of a clip: what its closed segments add up to.
export const selectedLength = (segments: readonly Segment[]) =>
  segments.filter(isClosed).reduce((sum, segment) => sum + (segment.end - segment.start), 0);
