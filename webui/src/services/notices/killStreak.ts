// How many kills a clip holds and what that run of kills is called, the one
// count and name the saved-clip notice, the clip card and the score share.
// The score counts the kills the game reported over the clip; the clip's
// markers can be fewer (two kills in one reading of the game are one
// marker), so the score's count wins wherever the clip has one.
import type { ClipItem } from "./clipItem";

const STREAKS = ["Kill", "Double kill", "Triple kill", "Quad kill", "Penta+ kill"] as const;

type KillSource = Pick<ClipItem, "events" | "eventType" | "impactBreakdown">;

// The kills of the score's "kill" factor (100 points each), or none.
function scoredKills(breakdown: unknown): number | null {
  if (typeof breakdown !== "object" || breakdown === null) return null;
  const factors = (breakdown as { factors?: unknown }).factors;
  if (!Array.isArray(factors)) return null;
  const kill = factors.find((factor) => typeof factor === "object" && factor !== null && factor.key === "kill");
  const points = Number(kill?.points);
  return Number.isFinite(points) && points > 0 ? Math.round(points / 100) : null;
}

export function killCount(clip: KillSource): number {
  const scored = scoredKills(clip.impactBreakdown);
  if (scored !== null) return scored;
  const marked = clip.events.filter((event) => event.type === "kill").length;
  if (marked > 0) return marked;
  return clip.eventType === "kill" ? 1 : 0;
}

// "Kill" for one, then the score's names: "Double kill" … "Penta+ kill".
export const killStreakLabel = (count: number): string => STREAKS[Math.min(Math.max(count, 1), STREAKS.length) - 1];
