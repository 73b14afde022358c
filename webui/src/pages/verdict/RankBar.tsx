// A rank-points bar: before its stage the fill and crest show the points
// before the match; at it the gained (green) or lost (red) segment fills,
// the value counts to the points after and the crest shows the new rank.
import { RankBadge } from "../../components/RankBadge";
import { useCountUp } from "../../components/useCountUp";
import { pointsAtRankStart, type Era } from "../../services/ranks";
import { plainNumber } from "./numberForms";
import { rankBarGeometry } from "./rankBar";

export const BAR_COUNT_MS = 1400;

export interface RankBarProps {
  label: string;
  before: number;
  after: number;
  impactText: string;
  era: Era;
  revealed: boolean;
  reducedMotion: boolean;
}

const percent = (share: number) => `${(share * 100).toFixed(2)}%`;

export function RankBar({ label, before, after, impactText, era, revealed, reducedMotion }: RankBarProps) {
  const g = rankBarGeometry(before, after, era);
  const value = useCountUp(after, { from: before, active: revealed, durationMs: BAR_COUNT_MS, reducedMotion });
  const crest = revealed ? g.rankAfter : g.rankBefore;
  const base = revealed ? g.low : g.progressBefore;
  return (
    <div className={`rank-bar${revealed ? " is-revealed" : ""}${g.loss ? " is-loss" : " is-gain"}`} data-crest={crest ?? ""}>
      <div className="rank-bar__head">
        <span className="rank-bar__label">{label}</span>
        <span className="rank-bar__value">{plainNumber(value)}</span>
        <span className="rank-bar__impact">{impactText}</span>
      </div>
      <div className="rank-bar__track">
        <span className="rank-bar__base" style={{ width: percent(base) }} />
        <span
          className="rank-bar__segment"
          style={{ left: percent(g.low), width: revealed ? percent(g.high - g.low) : "0%" }}
        />
      </div>
      <div className="rank-bar__foot">
        <span className="rank-bar__end">
          <RankBadge rankNumber={crest} height={2.2} showName={false} />
          <span>{plainNumber(pointsAtRankStart(crest, era))}</span>
        </span>
        <span className="rank-bar__end rank-bar__end--next">
          {g.next === null ? (
            <span>MAX</span>
          ) : (
            <>
              <span>{plainNumber(pointsAtRankStart(g.next, era))}</span>
              <RankBadge rankNumber={g.next} height={2.2} showName={false} />
            </>
          )}
        </span>
      </div>
    </div>
  );
}
