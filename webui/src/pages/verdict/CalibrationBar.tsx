// Calibration under way: the games played of those needed, the rank as
// far as it is known (its badge fading in as calibration advances) and the
// games still to go.
import { RankBadge } from "../../components/RankBadge";
import { useCountUp } from "../../components/useCountUp";
import { rankName } from "../../services/ranks";
import { plainNumber } from "./numberForms";
import { BAR_COUNT_MS } from "./RankBar";
import type { Calibration } from "./types";

export interface CalibrationBarProps {
  label: string;
  calibration: Calibration;
  revealed: boolean;
  reducedMotion: boolean;
}

export function CalibrationBar({ label, calibration, revealed, reducedMotion }: CalibrationBarProps) {
  const { matches, threshold, ppScore, rankNumber } = calibration;
  const counted = useCountUp(matches, { active: revealed, durationMs: BAR_COUNT_MS, reducedMotion });
  const toGo = Math.max(1, threshold - matches);
  const fill = revealed ? Math.min(1, matches / threshold) : 0;
  return (
    <div className={`rank-bar rank-bar--calibrating${revealed ? " is-revealed" : ""}`}>
      <div className="rank-bar__head">
        <span className="rank-bar__label">{label}</span>
        <span className="rank-bar__value">{`${Math.round(counted)}/${threshold}`}</span>
        <span className="rank-bar__tag">Calibrating</span>
      </div>
      <div className="rank-bar__track">
        <span className="rank-bar__base" style={{ width: `${(fill * 100).toFixed(2)}%` }} />
      </div>
      <div className="rank-bar__foot">
        <span className="rank-bar__end">
          {rankNumber === null ? (
            <span>Rank pending</span>
          ) : (
            <>
              <RankBadge
                rankNumber={rankNumber}
                height={2.2}
                showName={false}
                isCalibrating
                calibrationMatches={matches}
                calibrationThreshold={threshold}
              />
              <span>{rankName(rankNumber) + (ppScore === null ? "" : ` / ${plainNumber(ppScore)}`)}</span>
            </>
          )}
        </span>
        <span className="rank-bar__end rank-bar__end--next">{`${toGo} ${toGo === 1 ? "game to go" : "games to go"}`}</span>
      </div>
    </div>
  );
}
