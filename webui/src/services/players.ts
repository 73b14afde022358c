// The interface's one way to learn about other players: their backend
// profile with both ladders, their career aggregates, their record on one
// hero and their recent results. One profile cache (fresh for 5 minutes)
// is shared by every page, concurrent single loads of one account share
// one request, and a lobby is read with two batch requests.
//
//   getPlayerData(id, heroId?) → PlayerData | null
//   getPlayerDataBatch(ids)     → { accountId: PlayerData }
//   getConciseMatchHistory(id, offset, limit, gameMode) → { matches, totalMatches }
//   getRecentResults(id, gameMode, limit) → [{ win, startTime }]
//
// Ids may be 32-bit account ids or 64-bit Steam ids, as numbers or text;
// every backend path is formed with apiPath(), so only digits reach it.
import { apiPath, apiRead, apiRequest, readFailed } from "./api";
import { accountIdFromSteamId } from "./matches";
import { boundedName } from "./outsideText";
import type { PlayerData, RecentResult } from "./types";

export const FRESH_MS = 300000;

type Doc = Record<string, unknown>;
const isDoc = (value: unknown): value is Doc => typeof value === "object" && value !== null && !Array.isArray(value);
const num = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);
// The PP fields treat 0 and "" as not known.
const known = (value: unknown): number | null => {
  const n = num(value);
  return n === 0 ? null : n;
};
const present = (value: unknown): number | null => num(value);
const DIGITS = /^\d+$/;

// An id of at most ten characters not starting with "7656" is an account
// id; anything else is a Steam id. Nothing for no id; only digits pass.
export function normaliseAccountId(id: unknown): string | null {
  if (id === null || id === undefined || id === "" || id === 0 || id === "0") return null;
  const text = typeof id === "number" ? (Number.isSafeInteger(id) ? String(id) : "") : typeof id === "string" ? id.trim() : "";
  if (!DIGITS.test(text)) return null;
  const account = text.length <= 10 && !text.startsWith("7656") ? text : accountIdFromSteamId(text);
  if (account === null || !DIGITS.test(account) || account === "0") return null;
  return account;
}

const profiles = new Map<string, PlayerData>();
const inFlight = new Map<string, Promise<Loaded>>();
const histories = new Map<string, { at: number; value: ConciseHistory }>();

type ApiReplyOf = Awaited<ReturnType<typeof apiRead<unknown>>>;

const fresh = (entry: { fetchedAt: number } | undefined, now = Date.now()): boolean =>
  entry !== undefined && now - entry.fetchedAt < FRESH_MS;

export function playerDataFrom(accountId: string, profile: unknown, aggregate: unknown): PlayerData {
  const p = isDoc(profile) ? profile : {};
  const a = isDoc(aggregate) ? aggregate : {};
  return {
    accountId,
    name: typeof p.name === "string" ? boundedName(p.name) : null,
    avatarUrl: typeof p.avatarUrl === "string" && p.avatarUrl !== "" ? p.avatarUrl : null,
    estimatedRankNumber: known(p.estimatedRankNumber),
    ppScore: known(p.ppScore),
    calibrationMatches: known(p.calibrationMatches),
    valveRankNumber: present(p.valveRankNumber),
    valveFlatProgress: present(p.valveFlatProgress),
    valveCalibrationGamesLeft: present(p.valveCalibrationGamesLeft),
    winRate: num(a.winRate),
    totalMatches: num(a.totalMatches),
    avgKills: num(a.avgKills),
    avgDeaths: num(a.avgDeaths),
    avgAssists: num(a.avgAssists),
    kdaRatio: num(a.kdaRatio),
    accuracyPercentage: num(a.accuracyPercentage),
    killParticipationPercentage: num(a.killParticipationPercentage),
    playstyleScores: isDoc(a.playstyleScores) ? (a.playstyleScores as Record<string, number>) : null,
    mostPlayedHeroes: Array.isArray(a.mostPlayedHeroes) ? (a.mostPlayedHeroes as PlayerData["mostPlayedHeroes"]) : null,
    fetchedAt: Date.now(),
  };
}

type HeroFields = Pick<PlayerData, "heroMatches" | "heroWinRate" | "heroEstimatedRankNumber" | "heroCalibrationMatches">;

// Nothing when the player has no record on the hero; `unread` when the
// record could not be read at all.
async function heroRecord(account: string, heroId: number): Promise<HeroFields | "unread" | null> {
  try {
    const reply = await apiRead<unknown>(apiPath`/profile/hero-performances/${account}`);
    if (readFailed(reply)) return "unread";
    const value = reply.ok ? reply.value : null;
    const table = isDoc(value) && isDoc(value.heroPerformances) ? value.heroPerformances : null;
    const entry = table ? table[String(heroId)] : undefined;
    if (!isDoc(entry)) return null;
    const matches = num(entry.matches) ?? 0;
    const wins = num(entry.wins) ?? 0;
    return {
      heroMatches: matches,
      heroWinRate: matches > 0 ? ((wins / matches) * 100).toFixed(2) : null,
      heroEstimatedRankNumber: num(entry.estimatedRankNumber),
      heroCalibrationMatches: num(entry.calibrationMatches),
    };
  } catch (error) {
    console.error(`[PlayerDataService] Error fetching hero data for account ${account}, hero ${heroId}:`, error);
    return "unread";
  }
}

// A record that could not be read is marked on the answer only, never in
// the cache, so the next call asks again.
async function withHero(entry: PlayerData, heroId: number): Promise<PlayerData> {
  const fields = await heroRecord(entry.accountId, heroId);
  if (fields === "unread") return { ...entry, heroUnread: true };
  if (!fields) return entry;
  const merged = { ...entry, ...fields, heroId };
  profiles.set(entry.accountId, merged);
  return merged;
}

// The player, or null with `unread` telling a failed read from a player
// the backend does not know.
interface Loaded {
  data: PlayerData | null;
  unread: boolean;
}

async function loadOne(account: string, heroId: number | null): Promise<Loaded> {
  try {
    const [profile, aggregate] = await Promise.all([
      apiRead<unknown>(apiPath`/profile/steam-profile-with-rank/${account}`),
      apiRead<unknown>(apiPath`/profile/aggregate-stats/${account}`),
    ]);
    const profileValue = profile.ok ? profile.value : null;
    const aggregateValue = aggregate.ok ? aggregate.value : null;
    if (profileValue === null && aggregateValue === null) return { data: null, unread: readFailed(profile) || readFailed(aggregate) };
    let result = playerDataFrom(account, profileValue, aggregateValue);
    profiles.set(account, result);
    if (heroId !== null) result = await withHero(result, heroId);
    return { data: result, unread: false };
  } catch (error) {
    console.error(`[PlayerDataService] Error fetching data for account ${account}:`, error);
    return { data: null, unread: true };
  }
}

export interface PlayerRead {
  data: PlayerData | null;
  // The backend could not be read for this player: null means "not
  // available", not "no such player".
  unread: boolean;
}

export async function readPlayerData(id: unknown, heroId: number | null = null): Promise<PlayerRead> {
  const account = normaliseAccountId(id);
  if (account === null) return { data: null, unread: false };
  const hero = num(heroId);
  const cached = profiles.get(account);
  if (cached && fresh(cached)) {
    if (hero === null || cached.heroId === hero) return { data: cached, unread: false };
    return { data: await withHero(cached, hero), unread: false };
  }
  const pending = inFlight.get(account);
  if (pending) {
    const loaded = await pending;
    if (hero !== null && loaded.data && loaded.data.heroId !== hero) return { data: await withHero(loaded.data, hero), unread: false };
    return loaded;
  }
  const load = loadOne(account, hero).finally(() => inFlight.delete(account));
  inFlight.set(account, load);
  return load;
}

export async function getPlayerData(id: unknown, heroId: number | null = null): Promise<PlayerData | null> {
  return (await readPlayerData(id, heroId)).data;
}

export interface BatchRead {
  found: Record<string, PlayerData>;
  // Accounts asked for that a failed request left unknown.
  unread: string[];
}

export async function readPlayerDataBatch(ids: readonly unknown[]): Promise<BatchRead> {
  const accounts = [...new Set(ids.map(normaliseAccountId).filter((a): a is string => a !== null))];
  const found: Record<string, PlayerData> = {};
  const missing: string[] = [];
  const now = Date.now();
  for (const account of accounts) {
    const cached = profiles.get(account);
    if (cached && fresh(cached, now)) found[account] = cached;
    else missing.push(account);
  }
  if (missing.length === 0) return { found, unread: [] };
  const numbers = missing.map(Number).filter((n) => Number.isFinite(n));
  const [profileReply, aggregateReply] = await Promise.all([
    apiRead<unknown>("/profile/batch-profiles", { method: "POST", body: numbers }),
    apiRead<unknown>("/profile/aggregate-stats/batch-aggregate-stats", { method: "POST", body: missing }),
  ]);
  const byAccount = (reply: ApiReplyOf) => {
    const map = new Map<string, Doc>();
    if (reply.ok && Array.isArray(reply.value))
      for (const entry of reply.value)
        if (isDoc(entry) && entry.accountId !== undefined && entry.accountId !== null) map.set(String(entry.accountId), entry);
    return map;
  };
  const profilesById = byAccount(profileReply);
  const aggregatesById = byAccount(aggregateReply);
  const failed = readFailed(profileReply) || readFailed(aggregateReply);
  const unread: string[] = [];
  for (const account of missing) {
    const profile = profilesById.get(account);
    const aggregate = aggregatesById.get(account);
    if (!profile && !aggregate) {
      if (failed) unread.push(account);
      continue;
    }
    const data = playerDataFrom(account, profile ?? null, aggregate ?? null);
    profiles.set(account, data);
    found[account] = data;
  }
  return { found, unread };
}

export async function getPlayerDataBatch(ids: readonly unknown[]): Promise<Record<string, PlayerData>> {
  return (await readPlayerDataBatch(ids)).found;
}

export interface ConciseHistory {
  matches: Array<Record<string, unknown>>;
  totalMatches: number;
}

export async function getConciseMatchHistory(
  id: unknown,
  offset = 0,
  limit = 10,
  gameMode = 1,
): Promise<ConciseHistory> {
  const account = normaliseAccountId(id);
  if (account === null) return { matches: [], totalMatches: 0 };
  const key = [account, offset, limit, gameMode].join("-");
  const cached = histories.get(key);
  if (cached && Date.now() - cached.at < FRESH_MS) return cached.value;
  try {
    const reply = await apiRequest<unknown>(
      apiPath`/profile/data/matches/${account}/concise?offset=${offset}&limit=${limit}&gameMode=${gameMode}`,
    );
    if (reply === null) return { matches: [], totalMatches: 0 };
    const doc = isDoc(reply) ? reply : {};
    const value: ConciseHistory = {
      matches: Array.isArray(doc.matchHistory) ? (doc.matchHistory as Array<Record<string, unknown>>) : [],
      totalMatches: num(doc.totalMatches) ?? 0,
    };
    histories.set(key, { at: Date.now(), value });
    return value;
  } catch (error) {
    console.error(`[PlayerDataService] Error fetching match history for account ${account}:`, error);
    return { matches: [], totalMatches: 0 };
  }
}

export async function getRecentResults(id: unknown, gameMode = 1, limit = 20): Promise<RecentResult[]> {
  const { matches } = await getConciseMatchHistory(id, 0, limit, gameMode);
  return matches
    .filter((m) => m.match_result !== undefined && m.match_result !== null && m.player_team !== undefined && m.player_team !== null)
    .map((m) => {
      const start = num(m.start_time);
      return {
        win: m.match_result === m.player_team,
        startTime: start === null ? 0 : start < 100000000000 ? start * 1000 : start,
      };
    })
    .sort((a, b) => b.startTime - a.startTime);
}

// For tests.
export function clearPlayerCaches(): void {
  profiles.clear();
  inFlight.clear();
  histories.clear();
}
