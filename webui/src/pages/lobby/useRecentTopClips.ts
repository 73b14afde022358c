// The player's best graded clips of their last few matches: the clips of
// the last 14 days, grouped by match, the 3 newest groups, their 4 best
// clips by score. Read at mount and again on every saved clip.
import { useState } from "react";

import { clipListRecent } from "../../services/commands";
import { onEventWhileMounted } from "../../services/events";
import { clipGrade, toClipItems, type ClipItem } from "../../services/notices";
import { useStandingEffect } from "../../services/useStandingEffect";

export const RECENT_WINDOW_MS = 1209600000;
const RECENT_LIMIT = 100;
const GROUPS = 3;
const CLIPS = 4;

const groupKey = (clip: ClipItem) =>
  clip.matchId !== null && clip.matchId !== undefined && clip.matchId !== "" ? `m:${clip.matchId}` : `c:${clip.id}`;
const score = (clip: ClipItem) => (typeof clip.impactScore === "number" ? clip.impactScore : 0);

export function topClipsOf(records: unknown): ClipItem[] {
  const graded = toClipItems(records).filter((clip) => clipGrade(clip.impactScore) !== null);
  const groups = new Map<string, { newest: number; clips: ClipItem[] }>();
  for (const clip of graded) {
    const key = groupKey(clip);
    const group = groups.get(key) ?? { newest: 0, clips: [] };
    group.newest = Math.max(group.newest, clip.timestamp);
    group.clips.push(clip);
    groups.set(key, group);
  }
  return [...groups.values()]
    .sort((a, b) => b.newest - a.newest)
    .slice(0, GROUPS)
    .flatMap((group) => group.clips)
    .sort((a, b) => score(b) - score(a))
    .slice(0, CLIPS);
}

export function useRecentTopClips(): ClipItem[] {
  const [clips, setClips] = useState<ClipItem[]>([]);
  useStandingEffect((run) => {
    const show = run.keep(setClips);
    const load = async () => {
      try {
        const records = await clipListRecent(Date.now() - RECENT_WINDOW_MS, RECENT_LIMIT);
        show(topClipsOf(records));
      } catch (error) {
        console.error("[useRecentTopClips] failed to load clips:", error);
        show([]);
      }
    };
    void load();
    return onEventWhileMounted("clip_saved", () => void load());
  }, []);
  return clips;
}
