// Undo and redo of segment marks: each step is the reel's segments as they
// were, clip by clip. Only marking in and out records steps; everything
// else the timeline does (handles, removing a segment, reordering) is left
// out of the history.
import type { ReelClip, Segment } from "../useEditorState";

export interface ReelSnapshot {
  clips: { id: unknown; segments: Segment[] }[];
}

export interface MarkHistory {
  past: ReelSnapshot[];
  future: ReelSnapshot[];
}

export const HISTORY_LIMIT = 50;

export const EMPTY_HISTORY: MarkHistory = { past: [], future: [] };

export const snapshotOf = (reel: readonly ReelClip[]): ReelSnapshot => ({
  clips: reel.map((clip) => ({ id: clip.id, segments: clip.segments.map((segment) => ({ ...segment })) })),
});

const capped = (past: ReelSnapshot[]) => (past.length > HISTORY_LIMIT ? past.slice(past.length - HISTORY_LIMIT) : past);

// The step before a change: the reel as it stands now.
export const recordStep = (history: MarkHistory, reel: readonly ReelClip[]): MarkHistory => ({
  past: capped([...history.past, snapshotOf(reel)]),
  future: [],
});

export interface HistoryMove {
  history: MarkHistory;
  apply: ReelSnapshot;
}

export function undoStep(history: MarkHistory, reel: readonly ReelClip[]): HistoryMove | null {
  const apply = history.past.at(-1);
  if (!apply) return null;
  return { apply, history: { past: history.past.slice(0, -1), future: [snapshotOf(reel), ...history.future] } };
}

export function redoStep(history: MarkHistory, reel: readonly ReelClip[]): HistoryMove | null {
  const [apply, ...rest] = history.future;
  if (!apply) return null;
  return { apply, history: { past: capped([...history.past, snapshotOf(reel)]), future: rest } };
}
