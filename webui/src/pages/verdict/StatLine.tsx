// One statistic of the verdict: its value counting up from 0, and the
// player's place within the own team and within the lobby.
import { useCountUp } from "../../components/useCountUp";
import { compactNumber, plainNumber } from "./numberForms";
import { PlacementPlaque } from "./PlacementPlaque";
import type { VerdictStat } from "./types";

export const STAT_COUNT_MS = 520;

export function StatLine({ stat, shown, reducedMotion }: { stat: VerdictStat; shown: boolean; reducedMotion: boolean }) {
  const value = useCountUp(stat.numeric, { active: shown, durationMs: STAT_COUNT_MS, reducedMotion });
  return (
    <div className={`verdict-stat${shown ? " is-shown" : ""}`} data-stat={stat.key}>
      <span className="verdict-stat__label">{stat.label}</span>
      <span className="verdict-stat__value">{stat.compact ? compactNumber(value) : plainNumber(value)}</span>
      <span className="verdict-stat__place verdict-stat__place--team">
        <PlacementPlaque place={stat.teamPlace} />
      </span>
      <span className="verdict-stat__place verdict-stat__place--lobby">
        <PlacementPlaque place={stat.overallPlace} />
      </span>
    </div>
  );
}
