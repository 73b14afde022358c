// The grade of a clip's impact score as a small badge, with how the score
// came about (its factors and modifiers) on hover. Nothing for a clip
// without a grade.
import type { ReactNode } from "react";

import { clipGrade, type ClipItem } from "../services/notices";
import { HoverTooltip } from "./HoverTooltip";
import type { ScoreBreakdown } from "../services/types/clips";
import "./ClipGradeBadge.css";

export const BREAKDOWN_DELAY_MS = 80;

// The user's thousands separators; one formatter for every badge.
const numbers = new Intl.NumberFormat();
const number = (value: number) => numbers.format(value);

const signedPoints = (points: number) => (points > 0 ? `+${number(points)}` : number(points));

// Two decimals at most, trailing zeros dropped: ×1.5, ×0.75, ×2.
const factorText = (factor: number) => `×${Number(factor.toFixed(2))}`;

function asBreakdown(value: unknown): Partial<ScoreBreakdown> {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as ScoreBreakdown) : {};
}

function Line({ className, label, detail, value }: { className: string; label: ReactNode; detail?: unknown; value: string }) {
  return (
    <li className={className}>
      <span className="clip-score__label">{label}</span>
      {typeof detail === "string" && detail !== "" && <span className="clip-score__detail">{detail}</span>}
      <span className="clip-score__value">{value}</span>
    </li>
  );
}

export function ClipScoreBreakdown({ clip }: { clip: Pick<ClipItem, "impactScore" | "impactBreakdown"> }) {
  const grade = clipGrade(clip.impactScore);
  if (!grade) return null;
  const breakdown = asBreakdown(clip.impactBreakdown);
  const factors = Array.isArray(breakdown.factors) ? breakdown.factors : [];
  const modifiers = Array.isArray(breakdown.modifiers) ? breakdown.modifiers : [];
  const multiplier = typeof breakdown.multiplier === "number" ? breakdown.multiplier : 1;
  return (
    <div className={`clip-score clip-score--${grade.key}`}>
      <div className="clip-score__head">
        <span className="clip-score__grade">{grade.label}</span>
        <span className="clip-score__total">
          {number(clip.impactScore as number)}
          <span className="clip-score__unit">pts</span>
        </span>
      </div>
      {factors.length === 0 ? (
        <p className="clip-score__none">Scored on impact. No factor detail saved.</p>
      ) : (
        <ul className="clip-score__factors">
          {factors.map((factor, index) => (
            <Line
              key={`${factor.key}-${index}`}
              className={`clip-score__factor factor-${factor.key}${factor.points < 0 ? " is-negative" : ""}`}
              label={factor.label}
              detail={factor.detail}
              value={signedPoints(Number(factor.points) || 0)}
            />
          ))}
        </ul>
      )}
      {modifiers.length > 0 ? (
        <ul className="clip-score__modifiers">
          {modifiers.map((modifier, index) => (
            <Line
              key={`${modifier.key}-${index}`}
              className={`clip-score__modifier${modifier.factor < 1 ? " is-negative" : ""}`}
              label={modifier.label}
              detail={modifier.detail}
              value={factorText(Number(modifier.factor) || 0)}
            />
          ))}
        </ul>
      ) : (
        breakdown.multiplier_label &&
        multiplier > 1 && (
          <ul className="clip-score__modifiers">
            <Line className="clip-score__modifier" label={breakdown.multiplier_label} value={`×${multiplier.toFixed(1)}`} />
          </ul>
        )
      )}
    </div>
  );
}

// `focusable` false inside a control of its own (a clip's button): the
// breakdown then opens on hover only.
export function ClipGradeBadge({ clip, compact = false, focusable = true }: {
  clip: Pick<ClipItem, "impactScore" | "impactBreakdown">;
  compact?: boolean;
  focusable?: boolean;
}) {
  const grade = clipGrade(clip.impactScore);
  if (!grade) return null;
  const score = number(clip.impactScore as number);
  return (
    <HoverTooltip content={<ClipScoreBreakdown clip={clip} />} position="top" openDelay={BREAKDOWN_DELAY_MS} focusable={focusable}>
      <span
        className={`clip-grade-badge grade-${grade.key}${compact ? " is-compact" : ""}`}
        data-grade-rank={grade.rank}
        aria-label={`${grade.label} clip, ${score} points`}
      >
        <span className="clip-grade-badge__name">{grade.label}</span>
        <span className="clip-grade-badge__score">{score}</span>
      </span>
    </HoverTooltip>
  );
}
