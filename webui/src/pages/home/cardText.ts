// What a recent match card and its status badge say, worked out from the
// card's `MatchCardData` alone, so each text can be checked on its own.
import type { MatchCardData, ScoreboardPlayer } from "../../services/matches";
import { hoursAgoText } from "../../services/timeText";

export type CardResult = "win" | "loss" | null;

// The one player a local record holds, or the flagged local player of a
// backend document.
export function localPlayerOf(match: MatchCardData): ScoreboardPlayer | null {
  const players = match.players ? Object.values(match.players) : [];
  return players.find((p) => p.isLocalPlayer) ?? null;
}

// Without a status a match counts as available when the backend holds it.
export function effectiveStatus(match: MatchCardData): string {
  if (match.status) return match.status;
  return match.isIngested ? "available" : "deadlock_ingested";
}

export const isAvailable = (match: MatchCardData): boolean =>
  match.status === "available" || (!match.status && match.isIngested === true);

// Only matches the backend does not hold may be dismissed.
export const isDismissable = (match: MatchCardData): boolean =>
  match.status !== "available" && match.isIngested !== true;

export function cardResult(match: MatchCardData): CardResult {
  const local = localPlayerOf(match);
  if (!isAvailable(match) && match.brawlScore) return match.brawlScore.mine > match.brawlScore.theirs ? "win" : "loss";
  const team = local?.teamId;
  if ((team === 2 || team === 3) && typeof match.amberHandWon === "boolean") {
    const amberWon = match.amberHandWon;
    return (team === 2 && amberWon) || (team === 3 && !amberWon) ? "win" : "loss";
  }
  return null;
}

export function resultText(match: MatchCardData): string {
  const result = cardResult(match);
  if (result === "win") return "Victory";
  if (result === "loss") return "Defeat";
  return isAvailable(match) ? "Available" : "Queued";
}

export const isStreetBrawl = (match: MatchCardData) => match.gameMode === 4;

export function cardModeLabel(match: MatchCardData): "Ranked" | "Standard" | null {
  if (match.matchMode === 4 || match.matchMode === 8) return "Ranked";
  if (match.matchMode === 1) return "Standard";
  return null;
}

export const HISTORY_OPEN_TITLE =
  "This match could not be sent automatically. Open it in your in-game match history (Profile → Match History) and it will be picked up.";

const STATUS_WORDS: Record<string, string> = {
  played: "Sending",
  deadlock_ingested: "Queued",
  available: "Available",
  unavailable: "Unavailable",
};

export function statusBadgeText(match: MatchCardData, loading: boolean): { text: string; title?: string; key: string } {
  if (loading) return { text: "Loading...", key: "loading" };
  const status = effectiveStatus(match);
  if (match.needsHistoryOpen && status !== "available")
    return { text: "Open in game history", title: HISTORY_OPEN_TITLE, key: "history-open" };
  return { text: STATUS_WORDS[status] ?? "Queued", key: STATUS_WORDS[status] ? status : "queued" };
}

// Within a day (rounded to whole hours) "N hours ago", else "Mar 7/25 09:05 PM".
export function matchTimeText(match: MatchCardData, now = Date.now()): string {
  return hoursAgoText(match.matchStartTime ?? (match.storedAt || null), now);
}

const num = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);

export function matchDurationOf(match: MatchCardData, player: ScoreboardPlayer | null): number | null {
  const extra = match as unknown as Record<string, unknown>;
  const stats = (player?.lobbyStats ?? {}) as unknown as Record<string, unknown>;
  return num(match.matchDuration) ?? num(extra.matchDurationS) ?? num(stats.matchDurationS);
}

export function soulsOf(player: ScoreboardPlayer | null): number | null {
  if (!player) return null;
  return num(player.lobbyStats.totalSouls) ?? num(player.lobbyStats.souls);
}
