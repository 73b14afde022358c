// Where a rank bar's fill and its gained or lost segment lie: each points
// value's progress within its own rank, and the part of the bar the match
// changed.
import { nextRank, rankFromPoints, rankProgress, type Era } from "../../services/ranks";

export interface RankBarGeometry {
  rankBefore: number | null;
  rankAfter: number | null;
  next: number | null;
  progressBefore: number;
  progressAfter: number;
  // The segment's bounds, 0 to 1 of the bar.
  low: number;
  high: number;
  loss: boolean;
}

export function rankBarGeometry(before: number, after: number, era: Era): RankBarGeometry {
  const rankBefore = rankFromPoints(before, era);
  const rankAfter = rankFromPoints(after, era);
  const progressBefore = rankProgress(before, era);
  const progressAfter = rankProgress(after, era);
  let low: number;
  let high: number;
  if (rankBefore === rankAfter) {
    low = Math.min(progressBefore, progressAfter);
    high = Math.max(progressBefore, progressAfter);
  } else if ((rankAfter ?? 0) > (rankBefore ?? 0)) {
    low = progressBefore;
    high = 1;
  } else {
    low = progressAfter;
    high = 1;
  }
  return { rankBefore, rankAfter, next: nextRank(rankAfter), progressBefore, progressAfter, low, high, loss: after < before };
}
