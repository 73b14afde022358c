// The match tracker's records as `match_history_list`, `_list_played` and
// `_get` answer them; the counts of `match_history_stats` are declared by
// the program. A missing
// field reads as absent; the interface never writes a record.
export type MatchStatus = "played" | "deadlock_ingested" | "available" | "unavailable";

export interface MatchSummary {
  heroId?: number | null;
  // 2 Amber Hand, 3 Sapphire Flame.
  teamId?: number | null;
  kills?: number | null;
  deaths?: number | null;
  assists?: number | null;
  netWorth?: number | null;
  // Item ids, or objects with `itemId` and `isEnhanced`.
  items?: Array<number | { itemId?: number; isEnhanced?: boolean }> | null;
  [field: string]: unknown;
}

export interface MatchRecord {
  // Decimal text.
  matchId: string;
  status?: MatchStatus | string;
  storedAt?: number;
  playedAt?: number;
  localPlayerAccountId?: string | number | null;
  // 4 is Street Brawl.
  gameMode?: number | null;
  // 4 and 8 are ranked, 1 standard.
  matchMode?: number | null;
  matchDuration?: number | null;
  amberHandWon?: boolean | null;
  averageRank?: number | null;
  brawlScore?: { mine: number; theirs: number } | null;
  quillmarshIngested?: boolean;
  pathsOk?: boolean;
  bansOk?: boolean;
  needsHistoryOpen?: boolean;
  mvpScore?: number | null;
  globalRank?: number | null;
  spectated?: boolean;
  summary?: MatchSummary | null;
  [field: string]: unknown;
}

// The counts are the program's own record (generated/types.ts).
export type { MatchStats } from "../generated/types";
