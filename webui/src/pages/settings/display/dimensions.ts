// The custom width and height boxes: what typing writes, what leaving a
// box clamps, and the 16:9 lock that keeps the other side in step.
import { HEIGHT_LIMITS, WIDTH_LIMITS } from "./placement";

export type Side = "width" | "height";
// The value a box holds: a number, or an empty text while it is edited.
export type BoxValue = number | "";

export interface DimensionEdit {
  customWidth?: BoxValue;
  customHeight?: BoxValue;
}

const WIDE = 16 / 9;

const otherSideOf = (side: Side, value: number) =>
  side === "width" ? Math.round((value * 9) / 16) : Math.round(value * WIDE);

// Typing: an empty box writes an empty text, a whole number is written as
// it is (the lock follows with the other side), other text writes nothing.
export function typedDimension(side: Side, text: string, locked: boolean): DimensionEdit | null {
  const key = side === "width" ? "customWidth" : "customHeight";
  const other = side === "width" ? "customHeight" : "customWidth";
  if (text === "") return { [key]: "" };
  if (!/^\d+$/.test(text)) return null;
  const value = Number(text);
  return locked ? { [key]: value, [other]: otherSideOf(side, value) } : { [key]: value };
}

export interface BlurResult {
  edit: DimensionEdit;
  // Why the value was changed, when it was.
  reason: string | null;
}

const LIMITS = { width: WIDTH_LIMITS, height: HEIGHT_LIMITS } as const;

// Leaving a box clamps its value into the limits (the smallest when it
// does not read as a number); with the lock on the other side follows,
// never below its own smallest.
export function leftDimension(side: Side, raw: unknown, locked: boolean): BlurResult {
  const limits = LIMITS[side];
  const parsed = typeof raw === "number" ? raw : typeof raw === "string" && /^\d+$/.test(raw) ? Number(raw) : NaN;
  const value = Number.isFinite(parsed) ? Math.min(limits.max, Math.max(limits.min, parsed)) : limits.min;
  let reason: string | null = null;
  if (!Number.isFinite(parsed) || parsed < limits.min) reason = `${limits.min} px is the smallest ${side}`;
  else if (parsed > limits.max) reason = `${limits.max} px is the largest ${side}`;
  const edit: DimensionEdit = side === "width" ? { customWidth: value } : { customHeight: value };
  if (locked) {
    const otherSide: Side = side === "width" ? "height" : "width";
    const follow = Math.max(LIMITS[otherSide].min, otherSideOf(side, value));
    if (side === "width") edit.customHeight = follow;
    else edit.customWidth = follow;
  }
  return { edit, reason };
}
