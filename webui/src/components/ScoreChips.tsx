// The two ladder score chips beside a rank badge: `PpScore` (the PP score,
// coloured by the rank's tier) and `MmrScore` (the Valve ladder position).
// Each renders nothing unless shown and its number is above 0.
//
//   <PpScore rankNumber={45} ppScore={2450} size="small" />
//   <MmrScore rankNumber={45} position={12345} />
import { tierColor } from "../services/ranks";

export type ChipSize = "small" | "normal" | "large";

const positive = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value) && value > 0;

// The tier's colour (rank number / 10, rounded down); a rank without one
// keeps the chip's own text colour.
const tierColour = (rankNumber: number | null | undefined): string | undefined =>
  typeof rankNumber === "number" ? (tierColor(Math.floor(rankNumber / 10)) ?? undefined) : undefined;

export function PpScore({
  rankNumber,
  ppScore,
  size = "normal",
  shown = true,
}: {
  rankNumber?: number | null;
  ppScore: number | null | undefined;
  size?: ChipSize;
  shown?: boolean;
}) {
  if (!shown || !positive(ppScore)) return null;
  return (
    <span className={`score-chip score-chip--pp score-chip--${size}`} style={{ color: tierColour(rankNumber) }}>
      {Math.round(ppScore)}
      <span className="score-chip__unit">PP</span>
    </span>
  );
}

export function MmrScore({
  position,
  size = "normal",
  shown = true,
}: {
  rankNumber?: number | null;
  position: number | null | undefined;
  size?: ChipSize;
  shown?: boolean;
}) {
  if (!shown || !positive(position)) return null;
  const formatted = Math.round(position).toLocaleString("en-US");
  return (
    <span className={`score-chip score-chip--mmr score-chip--${size}`} title={`Valve ladder position: ${formatted}`}>
      {formatted}
      <span className="score-chip__unit">MMR</span>
    </span>
  );
}
