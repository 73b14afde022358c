// The interface's road to match history: the tracker's records through the
// match-history commands (`listAllMatches`, `listPlayedMatches`,
// `getMatchStats`, which never fail, and `readPlayedMatches`,
// `readMatchStats`, which reject so a page can show the error), the day's
// figures, the backend's full match documents (`getBackendMatch`, cached
// once complete), and the two transforms into the one match shape every
// view draws (`MatchCardData`). Also the small formatters that match views
// share. The interface never reads the match database itself.
import { apiPath, apiRequest } from "./api";
import { matchHistoryList, matchHistoryListPlayed, matchHistoryStats } from "./commands";
import { boundedName } from "./outsideText";
import type { MatchRecord, MatchStats, MatchStatus } from "./types";

// ---- shapes ---------------------------------------------------------------------

export interface LobbyStats {
  kills: number | null;
  deaths: number | null;
  assists: number | null;
  totalSouls: number | null;
  playerDamage: number | null;
  towerDamage: number | null;
  totalHealing: number | null;
  otherPlayerTotalHealing: number | null;
  selfHealing: number | null;
  playerBarriering: number | null;
  // Older documents name the souls so.
  souls?: number | null;
}

export interface HeldItem {
  itemId: number;
  gameTime: number;
  isEnhanced: boolean;
}

export interface ItemEvent {
  itemId: number;
  upgradeId: number;
  soldTime: number;
  gameTime: number;
}

export interface ScoreboardPlayer {
  // 32-bit account id text; null for a player the document does not name.
  accountId: string | null;
  name: string | null;
  // 2 Amber, 3 Sapphire, 0 otherwise.
  teamId: number;
  heroId: number | null;
  isLocalPlayer: boolean;
  estimatedRankNumber: number | null;
  ppScore: number | null;
  valveRankNumber: number | null;
  valveFlatProgress: number | null;
  valveCalibrationGamesLeft?: number | null;
  calibrationMatches?: number | null;
  mvpScore: number | null;
  // Placement 1 to 12 in the match.
  globalRank: number | null;
  lobbyStats: LobbyStats;
  // A local record gives plain item ids (or objects with `itemId`).
  items: Array<HeldItem | number | { itemId?: number; isEnhanced?: boolean }>;
  fullItems: ItemEvent[];
}

export interface MatchCardData {
  matchId: string;
  status: MatchStatus | string;
  storedAt: number;
  matchStartTime: number | null;
  localPlayerAccountId: string | null;
  gameMode: number | null;
  matchMode: number | null;
  matchDuration: number | null;
  amberHandWon: boolean | null;
  averageRank: number | null;
  // From a local record only.
  brawlScore?: { mine: number; theirs: number } | null;
  quillmarshIngested?: boolean;
  pathsOk?: boolean;
  bansOk?: boolean;
  needsHistoryOpen?: boolean;
  // From a backend document only.
  isIngested?: boolean;
  players: Record<string, ScoreboardPlayer> | null;
}

export interface DailyStats {
  todayCount: number;
  pendingCount: number;
  totalCount: number;
  todayDurationSec: number;
}

export const ZERO_STATS: MatchStats = Object.freeze({
  total: 0,
  played: 0,
  deadlock_ingested: 0,
  available: 0,
  ingested: 0,
  pending: 0,
});

// ---- the store ----------------------------------------------------------------

const list = (value: unknown): MatchRecord[] => (Array.isArray(value) ? (value as MatchRecord[]) : []);

// Rejects with the program's error text.
export async function readPlayedMatches(limit = 100): Promise<MatchRecord[]> {
  return list(await matchHistoryListPlayed(limit));
}

export async function readMatchStats(): Promise<MatchStats> {
  return matchHistoryStats();
}

export async function listAllMatches(limit = 100): Promise<MatchRecord[]> {
  try {
    return list(await matchHistoryList(limit));
  } catch (error) {
    console.error("[MatchHistoryStore] Error getting all matches:", error);
    return [];
  }
}

export async function listPlayedMatches(limit = 100): Promise<MatchRecord[]> {
  try {
    return await readPlayedMatches(limit);
  } catch (error) {
    console.error("[MatchHistoryStore] Error getting played matches:", error);
    return [];
  }
}

export async function getMatchStats(): Promise<MatchStats> {
  try {
    return await readMatchStats();
  } catch (error) {
    console.error("[MatchHistoryStore] Error getting match stats:", error);
    return { ...ZERO_STATS };
  }
}

export const MatchHistoryStore = { listAllMatches, listPlayedMatches, getMatchStats };

// ---- the day's figures -----------------------------------------------------------

export function localMidnight(now: Date = new Date()): number {
  const midnight = new Date(now.getTime());
  midnight.setHours(0, 0, 0, 0);
  return midnight.getTime();
}

// Today's matches by `playedAt`, else `storedAt`, from local midnight on.
export function dailyStatsFrom(stats: MatchStats, records: MatchRecord[], now: Date = new Date()): DailyStats {
  const since = localMidnight(now);
  const today = records.filter((record) => {
    const at = typeof record.playedAt === "number" ? record.playedAt : record.storedAt;
    return typeof at === "number" && at >= since;
  });
  return {
    todayCount: today.length,
    todayDurationSec: today.reduce((sum, r) => sum + (typeof r.matchDuration === "number" ? r.matchDuration : 0), 0),
    pendingCount: stats.pending,
    totalCount: stats.total,
  };
}

const TODAY_SCAN = 50;

// Rejects when either read does.
export async function readDailyStats(now?: Date): Promise<DailyStats> {
  const [stats, records] = await Promise.all([readMatchStats(), readPlayedMatches(TODAY_SCAN)]);
  return dailyStatsFrom(stats, records, now);
}

export async function loadDailyStats(now?: Date): Promise<DailyStats> {
  try {
    const [stats, records] = await Promise.all([getMatchStats(), listPlayedMatches(TODAY_SCAN)]);
    return dailyStatsFrom(stats, records, now);
  } catch (error) {
    console.error("[HomePage] Failed to load stats:", error);
    return { todayCount: 0, pendingCount: 0, totalCount: 0, todayDurationSec: 0 };
  }
}

// ---- transforms -------------------------------------------------------------------

const num = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);
const exactlyTrue = (value: unknown) => value === true;
const textOf = (value: unknown): string | null =>
  typeof value === "string" && value !== "" ? value : typeof value === "number" && Number.isFinite(value) ? String(value) : null;

const emptyLobbyStats = (): LobbyStats => ({
  kills: null,
  deaths: null,
  assists: null,
  totalSouls: null,
  playerDamage: null,
  towerDamage: null,
  totalHealing: null,
  otherPlayerTotalHealing: null,
  selfHealing: null,
  playerBarriering: null,
});

export interface SignedInUser {
  accountId?: string | number | null;
}

// A local record holds the local player only; a record without the
// summary's hero has no players (its card draws nothing).
export function matchFromRecord(
  records: MatchRecord[],
  user: SignedInUser | null | undefined,
  names: Record<string, string | null | undefined> = {},
): MatchCardData[] {
  return records.map((record) => {
    const summary = record.summary && typeof record.summary === "object" ? record.summary : {};
    const account = textOf(record.localPlayerAccountId) ?? textOf(user?.accountId);
    let players: Record<string, ScoreboardPlayer> | null = null;
    if (account !== null && num(summary.heroId) !== null) {
      players = {
        [account]: {
          accountId: account,
          isLocalPlayer: true,
          heroId: num(summary.heroId),
          // An account number is no name: without one the card says so.
          name: names[account] || null,
          teamId: num(summary.teamId) ?? 0,
          estimatedRankNumber: null,
          ppScore: null,
          valveRankNumber: null,
          valveFlatProgress: null,
          mvpScore: num(record.mvpScore),
          globalRank: num(record.globalRank),
          lobbyStats: {
            ...emptyLobbyStats(),
            kills: num(summary.kills),
            deaths: num(summary.deaths),
            assists: num(summary.assists),
            totalSouls: num(summary.netWorth),
          },
          items: Array.isArray(summary.items) ? summary.items : [],
          fullItems: [],
        },
      };
    }
    return {
      matchId: String(record.matchId),
      status: record.status ?? "",
      storedAt: num(record.storedAt) ?? 0,
      matchStartTime: num(record.playedAt),
      localPlayerAccountId: account,
      gameMode: num(record.gameMode),
      matchMode: num(record.matchMode),
      matchDuration: num(record.matchDuration),
      amberHandWon: typeof record.amberHandWon === "boolean" ? record.amberHandWon : null,
      averageRank: num(record.averageRank),
      brawlScore:
        record.brawlScore && num(record.brawlScore.mine) !== null && num(record.brawlScore.theirs) !== null
          ? { mine: record.brawlScore.mine, theirs: record.brawlScore.theirs }
          : null,
      quillmarshIngested: exactlyTrue(record.quillmarshIngested),
      pathsOk: exactlyTrue(record.pathsOk),
      bansOk: exactlyTrue(record.bansOk),
      needsHistoryOpen: exactlyTrue(record.needsHistoryOpen),
      players,
    };
  });
}

const SECONDS_BEFORE = 1704067200000; // 2024-01-01 in ms
const MICROS_AFTER = 1893456000000; // 2030-01-01 in ms

// Seconds below 2024, microseconds beyond 2030, milliseconds between.
export function matchStartFrom(value: unknown): number | null {
  let ms: number;
  if (typeof value === "number") ms = value;
  else if (typeof value === "string" && value.trim() !== "")
    ms = /^\d+$/.test(value.trim()) ? Number(value.trim()) : Date.parse(value);
  else return null;
  if (!Number.isFinite(ms)) return null;
  if (ms < SECONDS_BEFORE) return ms * 1000;
  if (ms > MICROS_AFTER) return Math.floor(ms / 1000);
  return ms;
}

type Doc = Record<string, unknown>;
const isDoc = (value: unknown): value is Doc => typeof value === "object" && value !== null && !Array.isArray(value);

function itemEventsOf(items: unknown): ItemEvent[] {
  if (!Array.isArray(items)) return [];
  return items.filter(isDoc).flatMap((entry) => {
    const itemId = num(entry.item_id);
    if (itemId === null) return [];
    return [
      {
        itemId,
        upgradeId: num(entry.upgrade_id) ?? 1,
        soldTime: num(entry.sold_time_s) ?? 0,
        gameTime: num(entry.game_time_s) ?? 0,
      },
    ];
  });
}

// Purchases still held: upgrade id 1 (bought) or 3 (enhanced), never
// sold. Other upgrade ids are ability upgrades.
export function heldItemsOf(events: ItemEvent[]): HeldItem[] {
  return events
    .filter((e) => (e.upgradeId === 1 || e.upgradeId === 3) && e.soldTime === 0)
    .map((e) => ({ itemId: e.itemId, gameTime: e.gameTime, isEnhanced: e.upgradeId === 3 }));
}

function teamIdOf(team: unknown): number {
  if (team === "Amber Hand") return 2;
  if (team === "Sapphire Flame") return 3;
  return 0;
}

export function matchFromBackend(document: unknown, localAccountId: string | number | null = null): MatchCardData | null {
  if (!isDoc(document) || !Array.isArray(document.players)) return null;
  const local = textOf(localAccountId);
  const players: Record<string, ScoreboardPlayer> = {};
  document.players.forEach((entry, index) => {
    if (!isDoc(entry)) return;
    const accountId = textOf(entry.account_id);
    const profile = isDoc(entry.steamProfile) ? entry.steamProfile : {};
    const metrics = isDoc(entry.metrics) ? entry.metrics : null;
    const fullItems = itemEventsOf(entry.items);
    players[accountId ?? `unknown-${index}`] = {
      accountId,
      name: boundedName(textOf(profile.name) ?? textOf(entry.player_name)),
      teamId: teamIdOf(entry.team),
      heroId: num(entry.hero_id),
      isLocalPlayer: accountId !== null && accountId === local,
      estimatedRankNumber: num(profile.estimatedRankNumber),
      ppScore: num(profile.ppScore),
      valveRankNumber: num(entry.valveDisplayRank),
      valveFlatProgress: num(entry.valveFlatProgress),
      mvpScore: num(entry.mvpScore),
      globalRank: num(entry.globalRank),
      lobbyStats: {
        kills: num(entry.kills),
        deaths: num(entry.deaths),
        assists: num(entry.assists),
        totalSouls: num(entry.total_souls),
        playerDamage: metrics ? num(metrics.totalDamage) : null,
        towerDamage: metrics ? num(metrics.towerDamage) : null,
        totalHealing: metrics ? num(metrics.totalHealing) : null,
        otherPlayerTotalHealing: metrics ? num(metrics.otherPlayerTotalHealing) : null,
        selfHealing: metrics ? num(metrics.selfHealing) : null,
        playerBarriering: metrics ? num(metrics.playerBarriering) : null,
      },
      items: heldItemsOf(fullItems),
      fullItems,
    };
  });
  let gameMode: number | null = null;
  if (num(document.gameMode) !== null) gameMode = num(document.gameMode);
  else if (document.streetBrawlResults !== undefined && document.streetBrawlResults !== null) gameMode = 4;
  else if (document.gameMode === undefined) gameMode = 1;
  return {
    matchId: textOf(document.matchId) ?? textOf(document.match_id) ?? "",
    storedAt: Date.now(),
    localPlayerAccountId: local,
    status: "available",
    isIngested: true,
    players,
    matchDuration: num(document.matchDurationSeconds),
    matchStartTime: matchStartFrom(document.matchDate),
    gameMode,
    matchMode: num(document.matchMode),
    amberHandWon: typeof document.amberHandWon === "boolean" ? document.amberHandWon : null,
    averageRank: num(document.sapphireflameBadgeNumber),
  };
}

// ---- the backend's match documents ----------------------------------------------

const backendMatches = new Map<string, unknown>();

const complete = (document: unknown) =>
  isDoc(document) &&
  Array.isArray(document.players) &&
  document.players.length > 0 &&
  typeof document.matchDurationSeconds === "number" &&
  document.matchDurationSeconds > 0;

// Complete documents are kept for the page's life; an incomplete one is
// asked for again on the next call. Only a decimal id forms the path.
export async function getBackendMatch(matchId: string | number | null | undefined): Promise<unknown> {
  const id = matchId === null || matchId === undefined ? "" : String(matchId);
  if (id === "") return null;
  if (backendMatches.has(id)) return backendMatches.get(id);
  const document = await apiRequest<unknown>(apiPath`/match/${id}`);
  if (complete(document)) backendMatches.set(id, document);
  return document;
}

// For tests.
export function clearBackendMatchCache(): void {
  backendMatches.clear();
}

// ---- shared helpers ---------------------------------------------------------------

const STEAM_ID_BASE = 76561197960265728n;

export function accountIdFromSteamId(id: unknown): string | null {
  if (id === null || id === undefined || id === "" || id === "0" || id === 0) return null;
  let value: bigint;
  try {
    if (typeof id === "bigint") value = id;
    else if (typeof id === "number" && Number.isSafeInteger(id)) value = BigInt(id);
    else if (typeof id === "string" && /^-?\d+$/.test(id.trim())) value = BigInt(id.trim());
    else return null;
  } catch {
    return null;
  }
  return (value - STEAM_ID_BASE).toString();
}

export function formatCompactNumber(value: number | null | undefined): string {
  if (typeof value !== "number" || !Number.isFinite(value)) return "-";
  if (value >= 1000) return `${(value / 1000).toFixed(1)}k`;
  return String(value);
}

export function formatMinutesSeconds(seconds: number | null | undefined): string {
  if (typeof seconds !== "number" || !Number.isFinite(seconds)) return "-";
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

const EMPTY_SLOTS: readonly null[] = Object.freeze(new Array(12).fill(null));

export function padToSlots<T>(entries: readonly T[] | null | undefined, slots = 12): ReadonlyArray<T | null> {
  if (!entries || entries.length === 0) return slots === 12 ? EMPTY_SLOTS : new Array(slots).fill(null);
  if (entries.length >= slots) return entries;
  return [...entries, ...new Array(slots - entries.length).fill(null)];
}
