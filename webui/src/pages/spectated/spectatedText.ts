// The words of the spectator page's rows: the badge of a stored match's
// status, its mode, its length and how long ago it was stored.
import { hoursAgoText } from "../../services/timeText";

export type BadgeTone = "yellow" | "blue" | "green" | "red";

const STATUS_BADGES: Readonly<Record<string, { label: string; tone: BadgeTone }>> = {
  played: { label: "Uploading", tone: "yellow" },
  deadlock_ingested: { label: "Queued", tone: "blue" },
  available: { label: "Uploaded", tone: "green" },
  unavailable: { label: "Unavailable", tone: "red" },
};

export function statusBadge(status: unknown): { label: string; tone: BadgeTone } {
  return typeof status === "string" && Object.hasOwn(STATUS_BADGES, status)
    ? STATUS_BADGES[status]
    : STATUS_BADGES.played;
}

export const modeText = (gameMode: unknown) => (gameMode === 4 ? "Street Brawl" : "Standard");

export function durationText(seconds: unknown): string {
  if (typeof seconds !== "number" || !Number.isFinite(seconds) || seconds <= 0) return "—";
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

// Hours ago within a day, else the date; a missing or zero time is unknown.
export function storedAgoText(storedAt: unknown, now = Date.now()): string {
  return hoursAgoText(typeof storedAt === "number" && storedAt > 0 ? storedAt : null, now);
}
