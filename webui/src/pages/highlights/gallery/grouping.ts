// The grouped layout: clips under their match, groups in the order their
// match first occurs in the shown list, the clips without a match last.
import type { ClipItem } from "../../../services/notices";

export interface ClipGroup {
  key: string;
  // Null for the group of clips without a match.
  matchId: string | null;
  clips: ClipItem[];
}

const OTHER_KEY = "other";

export function matchIdOf(clip: ClipItem): string | null {
  const id = clip.matchId;
  if (id === null || id === undefined || id === "") return null;
  return String(id);
}

const offsetOf = (clip: ClipItem) =>
  typeof clip.matchOffsetS === "number" && Number.isFinite(clip.matchOffsetS) ? clip.matchOffsetS : null;

// Within a group: by the clip's place in the match recording, clips without
// one last, then oldest first.
function inMatchOrder(a: ClipItem, b: ClipItem): number {
  const x = offsetOf(a);
  const y = offsetOf(b);
  if (x !== y) {
    if (x === null) return 1;
    if (y === null) return -1;
    return x - y;
  }
  return a.timestamp - b.timestamp;
}

export function groupClips(clips: readonly ClipItem[]): ClipGroup[] {
  const groups = new Map<string, ClipGroup>();
  const other: ClipGroup = { key: OTHER_KEY, matchId: null, clips: [] };
  for (const clip of clips) {
    const matchId = matchIdOf(clip);
    if (matchId === null) {
      other.clips.push(clip);
      continue;
    }
    const key = `m:${matchId}`;
    let group = groups.get(key);
    if (!group) groups.set(key, (group = { key, matchId, clips: [] }));
    group.clips.push(clip);
  }
  const ordered = [...groups.values()];
  if (other.clips.length > 0) ordered.push(other);
  for (const group of ordered) group.clips.sort(inMatchOrder);
  return ordered;
}
