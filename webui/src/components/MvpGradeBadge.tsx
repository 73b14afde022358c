// A match's MVP score as its letter grade, coloured by the grade, with the
// grade's figures on hover. No score (absent or 0) shows a neutral "?".
//
//   <MvpGradeBadge score={82.34} size="small" showScore />
import { gradeStyleKey, mvpGrade } from "../services/grades";
import { HoverTooltip } from "./HoverTooltip";

export interface MvpGradeBadgeProps {
  score: number | null | undefined;
  size?: "normal" | "small";
  showScore?: boolean;
}

export function MvpGradeBadge({ score, size = "normal", showScore = false }: MvpGradeBadgeProps) {
  const row = typeof score === "number" && score !== 0 ? mvpGrade(score) : null;
  if (!row || typeof score !== "number") {
    return <span className={`mvp-grade mvp-grade--${size} mvp-grade--unknown`}>?</span>;
  }
  const badge = (
    <span className={`mvp-grade mvp-grade--${size} mvp-grade--${gradeStyleKey(row.grade)}`} data-grade={row.grade}>
      {row.grade}
      {showScore && <span className="mvp-grade__score">{` (${score.toFixed(1)})`}</span>}
    </span>
  );
  return (
    <HoverTooltip
      position="top"
      interactionDelay={0}
      content={
        <span className="mvp-grade__tooltip">
          <span className="mvp-grade__tooltip-title">{`${row.grade} — ${row.description}`}</span>
          <span className="mvp-grade__row">
            <span>MVP Score</span>
            <span>{score.toFixed(1)}</span>
          </span>
          <span className="mvp-grade__row">
            <span>Grade Percentile</span>
            <span>{row.percentile}</span>
          </span>
          <span className="mvp-grade__row">
            <span>Grade Win Rate</span>
            <span>{row.winRate}</span>
          </span>
        </span>
      }
    >
      {badge}
    </HoverTooltip>
  );
}
