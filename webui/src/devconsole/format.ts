// Small display rules every console tab shares.
import type { ReaderStatus } from "../services/types";

// An address as "0x" and lower-case hexadecimal. Addresses arrive as
// decimal text so that 64-bit values keep every digit; BigInt reads them
// exactly. A value that is no integer is shown as it came.
export function hexAddress(value: unknown): string {
  if (value === null || value === undefined || value === "") return "—";
  if (typeof value === "bigint") return "0x" + value.toString(16);
  if (typeof value === "number") {
    return Number.isSafeInteger(value) && value >= 0 ? "0x" + value.toString(16) : String(value);
  }
  if (typeof value === "string") {
    const text = value.trim();
    if (/^0x[0-9a-f]+$/i.test(text)) return "0x" + BigInt(text).toString(16);
    if (/^\d+$/.test(text)) return "0x" + BigInt(text).toString(16);
    return value;
  }
  return String(value);
}

// The status that the bar shows changes only when one of these does; the
// reader sends an identical status on every poll tick.
export function sameStatus(a: ReaderStatus | null, b: ReaderStatus | null): boolean {
  if (!a || !b) return a === b;
  const keys = ["attached", "build_id", "entity_count", "pid", "client_base", "client_size", "schema_classes", "last_error"] as const;
  for (const key of keys) if (String(a[key] ?? "") !== String(b[key] ?? "")) return false;
  const ga = a.globals ?? [];
  const gb = b.globals ?? [];
  if (ga.length !== gb.length) return false;
  for (let i = 0; i < ga.length; i += 1) {
    if (Boolean(ga[i]?.resolved) !== Boolean(gb[i]?.resolved)) return false;
    if (String(ga[i]?.address ?? "") !== String(gb[i]?.address ?? "")) return false;
  }
  return true;
}

// A command's reply as one log line: text unchanged, anything else as JSON.
export function replyText(reply: unknown): string {
  if (typeof reply === "string") return reply;
  if (reply === undefined) return "undefined";
  try {
    return JSON.stringify(reply);
  } catch {
    return String(reply);
  }
}

export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return replyText(error);
}

const two = (n: number) => String(n).padStart(2, "0");

// 24-hour time of day with milliseconds: "14:03:09.042".
export function timeOfDay(ms: number): string {
  const at = new Date(ms);
  if (Number.isNaN(at.getTime())) return "--:--:--.---";
  return `${two(at.getHours())}:${two(at.getMinutes())}:${two(at.getSeconds())}.${String(at.getMilliseconds()).padStart(3, "0")}`;
}

const grouping = new Intl.NumberFormat();
export function groupedDigits(value: unknown): string {
  const n = typeof value === "number" ? value : Number(value);
  return Number.isFinite(n) ? grouping.format(n) : String(value ?? 0);
}
