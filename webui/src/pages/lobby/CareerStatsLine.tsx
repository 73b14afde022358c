// One line of career figures beside a name: matches played, win rate
// (coloured by its band) and, when all three are known, the average kills,
// deaths and assists. Without matches and win rate, the name and a message.
// Each "·" leads the figure it stands before, so a line that wraps takes it
// along instead of leaving it hanging.
import type { CSSProperties, ReactNode } from "react";

import { winRateColor } from "./insights";

export interface CareerStatsLineProps {
  name: ReactNode;
  nameStyle?: CSSProperties;
  matches?: number | null;
  // A number or its text (a hero's win rate comes as text).
  winRate?: number | string | null;
  avgKills?: number | null;
  avgDeaths?: number | null;
  avgAssists?: number | null;
  emptyMessage?: ReactNode;
  title?: string;
  className?: string;
}

const present = (value: unknown): boolean =>
  (typeof value === "number" && Number.isFinite(value)) || (typeof value === "string" && value.trim() !== "" && Number.isFinite(Number(value)));

// From 1000 up in thousands, cut (not rounded) to one decimal: 1250 → 1.2k.
export function playedText(matches: number | null | undefined): string {
  if (typeof matches !== "number" || !Number.isFinite(matches)) return "—";
  if (matches >= 1000) return `${Math.trunc(matches / 100) / 10}k`;
  return String(matches);
}

export function CareerStatsLine({
  name,
  nameStyle,
  matches,
  winRate,
  avgKills,
  avgDeaths,
  avgAssists,
  emptyMessage,
  title,
  className,
}: CareerStatsLineProps) {
  const head = (
    <span className="career-line__name" style={nameStyle}>
      {name}
    </span>
  );
  const classes = ["career-line", className].filter(Boolean).join(" ");
  if (!present(matches) && !present(winRate))
    return (
      <span className={classes} title={title}>
        {head}
        <span className="career-line__empty">{emptyMessage ?? "—"}</span>
      </span>
    );
  const rate = present(winRate) ? Math.round(Number(winRate)) : null;
  const kda = present(avgKills) && present(avgDeaths) && present(avgAssists);
  const [k, d, a] = [avgKills, avgDeaths, avgAssists].map((v) => Math.round(Number(v)));
  return (
    <span className={classes} title={title}>
      {head}
      <span className="career-line__figures">
        <span className="career-line__figure">
          <span className="career-line__value">{playedText(matches)}</span>
          <span className="career-line__label">Played</span>
        </span>
        <span className="career-line__figure">
          <span className="career-line__dot">·</span>
          <span className="career-line__value" style={{ color: winRateColor(rate) ?? undefined }}>
            {rate === null ? "—" : `${rate}%`}
          </span>
          <span className="career-line__label">WR</span>
        </span>
        {kda && (
          <span className="career-line__figure" title={`Average KDA: ${k} kills / ${d} deaths / ${a} assists`}>
            <span className="career-line__dot">·</span>
            <span className="career-line__value">{`${k}/${d}/${a}`}</span>
            <span className="career-line__label">Avg KDA</span>
          </span>
        )}
      </span>
    </span>
  );
}
