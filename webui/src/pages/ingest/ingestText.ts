// The words and numbers the ingestion page derives from its view: status
// and outcome labels, a card's result, timing, date and mode, where a match
// sits in the game's own history, the reply messages of the page's actions
// and the check's progress lines.
import type { IngestCard, IngestCardStatus, IngestCheckStatus } from "../../services/commands";
import { isUnreachable, type Reachability } from "../../services/connection";
import { formatCompactNumber } from "../../services/matches";

export const STATUS_ORDER: readonly IngestCardStatus[] = ["available", "not_ingested", "waiting", "ingesting", "unavailable"];

export const STATUS_LABELS: Readonly<Record<IngestCardStatus, string>> = {
  available: "Ingested",
  not_ingested: "Not Ingested",
  waiting: "Needs Action",
  ingesting: "Queued",
  unavailable: "Unavailable",
};

// Any status the page does not know counts as not ingested.
export function cardStatus(status: unknown): IngestCardStatus {
  return typeof status === "string" && Object.hasOwn(STATUS_LABELS, status) ? (status as IngestCardStatus) : "not_ingested";
}

export function badgeLabel(card: Pick<IngestCard, "status" | "awaitingGame">): string {
  return card.awaitingGame ? "Awaiting Data" : STATUS_LABELS[cardStatus(card.status)];
}

const OUTCOME_LABELS: Readonly<Record<string, string>> = {
  win: "Win",
  loss: "Loss",
  not_scored: "Not Scored",
  penalized: "Penalized",
  unknown: "Unknown",
};

export function outcomeLabel(outcome: unknown): string {
  return typeof outcome === "string" && Object.hasOwn(OUTCOME_LABELS, outcome) ? OUTCOME_LABELS[outcome] : "Unknown";
}

// The card's tint: a win, a loss, or neutral for the other outcomes.
export function outcomeTone(outcome: unknown): "win" | "loss" | "neutral" {
  return outcome === "win" ? "win" : outcome === "loss" ? "loss" : "neutral";
}

const num = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);

function minutesSeconds(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

export function resultText(card: Pick<IngestCard, "outcome" | "brawl">): string {
  const label = outcomeLabel(card.outcome);
  return card.brawl ? `${label} (${card.brawl.us} - ${card.brawl.them})` : label;
}

// A brawl's average round, else the match's length; empty when unknown.
export function timingText(card: Pick<IngestCard, "brawl" | "durationS">): string {
  if (card.brawl) {
    const round = num(card.brawl.avgRoundS) ?? 0;
    return round > 0 ? `${minutesSeconds(round)} avg round` : "";
  }
  const duration = num(card.durationS) ?? 0;
  return duration > 0 ? minutesSeconds(duration) : "";
}

const two = (value: number) => String(value).padStart(2, "0");

// Month/day/year and the 24-hour time, in the user's time zone.
export function dateText(startTime: unknown): string {
  const seconds = num(startTime);
  if (seconds === null || seconds <= 0) return "Unknown date";
  const date = new Date(seconds * 1000);
  return `${date.getMonth() + 1}/${date.getDate()}/${date.getFullYear()} ${two(date.getHours())}:${two(date.getMinutes())}`;
}

export function modeText(card: Pick<IngestCard, "mode" | "lowPri">): string {
  const mode = typeof card.mode === "string" ? card.mode : "";
  return card.lowPri ? `${mode} (low priority)` : mode;
}

export function heroNameOf(hero: { name?: unknown } | undefined, heroId: unknown): string {
  if (typeof hero?.name === "string" && hero.name !== "") return hero.name;
  return `Hero ${heroId ?? ""}`.trim();
}

export function cardAccessibleName(card: IngestCard, heroName: string): string {
  return [modeText(card), heroName, resultText(card), dateText(card.startTime), badgeLabel(card)].join(", ");
}

// The game shows 16 matches a page in 4 rows of 4.
export function slotPosition(slot: unknown): { row: number; column: number } {
  const index = Math.max(0, (num(slot) ?? 1) - 1);
  return { row: Math.floor(index / 4) + 1, column: (index % 4) + 1 };
}

// Souls below 1000 as they are, from 1000 in thousands with one decimal.
export function netWorthText(value: unknown): string {
  return formatCompactNumber(num(value) ?? 0);
}

export const INGEST_STATUS_MESSAGES: Readonly<Record<string, string>> = {
  available: "Done: Quillmarsh has this match now.",
  ingesting: "Started: the match is queued and moving through the pipeline.",
  deadlock_ingested: "Started: waiting for Quillmarsh to process the match.",
  needs_history_open:
    "Nothing online has this match. Open it in your in-game history so the companion can read it.",
  unknown_match: "This match is not tracked yet.",
  not_attached: "Launch Deadlock first.",
};

export function statusMessage(status: string): string {
  return Object.hasOwn(INGEST_STATUS_MESSAGES, status) ? INGEST_STATUS_MESSAGES[status] : `Status: ${status}`;
}

// "never", "just now", minutes, else the date and time.
export function timeSince(at: unknown, now: number = Date.now()): string {
  const ms = num(at);
  if (ms === null || ms <= 0) return "never";
  const minutes = Math.round((now - ms) / 60000);
  if (minutes < 1) return "just now";
  if (minutes < 60) return `${minutes} min ago`;
  return new Date(ms).toLocaleString("en-US", { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" });
}

// A share of a total as a whole percentage; nothing of nothing.
export function percentOf(part: number, total: number): number {
  return total > 0 ? Math.round((part / total) * 100) : 0;
}

export const checkRunning = (check: IngestCheckStatus | null) => Boolean(check?.running);
// A check counts as finished once one has started and none runs.
export const checkFinished = (check: IngestCheckStatus | null) =>
  Boolean(check && !check.running && (num(check.startedAt) ?? 0) > 0);

export function checkProgressText(check: IngestCheckStatus): string {
  return `${check.done} / ${check.total} checked${check.cancelled ? " (stopped)" : ""}`;
}

export function checkVerdictText(check: IngestCheckStatus): string {
  let text = `${check.found} found`;
  if (check.found > 0) text += ` (${check.ingested} on Quillmarsh${check.failed > 0 ? `, ${check.failed} failed` : ""})`;
  return `${text}, ${check.needsAction} ${check.needsAction === 1 ? "needs" : "need"} action`;
}

export interface SessionCounts {
  copied: number;
  ingested: number;
  processing: number;
  awaiting: number;
  failed: number;
}

export function sessionCounts(session: Partial<SessionCounts> | null | undefined): SessionCounts {
  const read = (key: keyof SessionCounts) => num(session?.[key]) ?? 0;
  return {
    copied: read("copied"),
    ingested: read("ingested"),
    processing: read("processing"),
    awaiting: read("awaiting"),
    failed: read("failed"),
  };
}

export function copyProgressText(ingested: number, copied: number, toGo: number): string {
  return `${ingested} ingested, ${copied} copied, ${toGo} to go`;
}

export function queueProgressText({ ingested, processing, awaiting, failed }: SessionCounts): string {
  const parts = [`${ingested} ingested`];
  if (processing > 0) parts.push(`${processing} processing`);
  if (awaiting > 0) parts.push(`${awaiting} awaiting data`);
  if (failed > 0) parts.push(`${failed} unavailable`);
  return parts.join(", ");
}

// The check with Quillmarsh failed. While the interface itself cannot reach
// Quillmarsh, that is the reason, whatever the check's own reply said, and
// the page checks again as soon as Quillmarsh answers.
export const BACKEND_UNREACHABLE_TEXT =
  "Quillmarsh cannot be reached: your matches cannot be checked with it. It retries by itself.";

export const syncErrorText = (error: string, backend: Reachability): string =>
  isUnreachable(backend) ? BACKEND_UNREACHABLE_TEXT : error;
