// What the party and board-game services send is their own JSON, passed
// through by the program unchanged: names, codes and errors are shown only
// as text, bounded as a line of a row, and pictures only from addresses the
// page's image policy can judge.
import { boundedText, LINE_MAX_CHARS } from "../outsideText";

// A text (bounded) or a number as text; anything else (objects, lists,
// booleans, text with nothing to show) as `fallback`.
export function serviceText(value: unknown): string | null;
export function serviceText(value: unknown, fallback: string): string;
export function serviceText(value: unknown, fallback: string | null = null): string | null {
  if (typeof value === "string") {
    const text = boundedText(value, LINE_MAX_CHARS);
    return text === "" ? fallback : text;
  }
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return fallback;
}

// The member `key` of what the service sent when it is an object.
export function serviceMember(value: unknown, key: string): unknown {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>)[key] : undefined;
}

// A number the service sent, or null.
export function serviceNumber(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

// An https address for an `img`, or null: other schemes (javascript:,
// data:, the program's own schemes) never reach the page from a service.
export function serviceImageUrl(value: unknown): string | null {
  if (typeof value !== "string") return null;
  try {
    const url = new URL(value);
    return url.protocol === "https:" ? url.href : null;
  } catch {
    return null;
  }
}
