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
import { apiPath, apiRequest } from "./api";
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
const inFlight = new Map<string, Promise<PlayerData | null>>();
const histories = new Map<string, { at: number; value: ConciseHistory }>();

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

async function heroRecord(account: string, heroId: number): Promise<HeroFields | null> {
  try {
    const reply = await apiRequest<unknown>(apiPath`/profile/hero-performances/${account}`);
    const table = isDoc(reply) && isDoc(reply.heroPerformances) ? reply.heroPerformances : null;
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
    return null;
  }
}

async function withHero(entry: PlayerData, heroId: number): Promise<PlayerData> {
  const fields = await heroRecord(entry.accountId, heroId);
  if (!fields) return entry;
  const merged = { ...entry, ...fields, heroId };
  profiles.set(entry.accountId, merged);
  return merged;
}

async function loadOne(account: string, heroId: number | null): Promise<PlayerData | null> {
  try {
    const [profile, aggregate] = await Promise.all([
      apiRequest<unknown>(apiPath`/profile/steam-profile-with-rank/${account}`),
      apiRequest<unknown>(apiPath`/profile/aggregate-stats/${account}`),
    ]);
    if (profile === null && aggregate === null) return null;
    let result = playerDataFrom(account, profile, aggregate);
    profiles.set(account, result);
    if (heroId !== null) result = await withHero(result, heroId);
    return result;
  } catch (error) {
    console.error(`[PlayerDataService] Error fetching data for account ${account}:`, error);
    return null;
  }
}

export async function getPlayerData(id: unknown, heroId: number | null = null): Promise<PlayerData | null> {
  const account = normaliseAccountId(id);
  if (account === null) return null;
  const hero = num(heroId);
  const cached = profiles.get(account);
  if (cached && fresh(cached)) {
    if (hero === null || cached.heroId === hero) return cached;
    return withHero(cached, hero);
  }
  const pending = inFlight.get(account);
  if (pending) {
    const loaded = await pending;
    if (hero !== null && loaded && loaded.heroId !== hero) return withHero(loaded, hero);
    return loaded;
  }
  const load = loadOne(account, hero).finally(() => inFlight.delete(account));
  inFlight.set(account, load);
  return load;
}

export async function getPlayerDataBatch(ids: readonly unknown[]): Promise<Record<string, PlayerData>> {
  const accounts = [...new Set(ids.map(normaliseAccountId).filter((a): a is string => a !== null))];
  const result: Record<string, PlayerData> = {};
  const missing: string[] = [];
  const now = Date.now();
  for (const account of accounts) {
    const cached = profiles.get(account);
    if (cached && fresh(cached, now)) result[account] = cached;
    else missing.push(account);
  }
  if (missing.length === 0) return result;
  const numbers = missing.map(Number).filter((n) => Number.isFinite(n));
  const [profileReply, aggregateReply] = await Promise.all([
    apiRequest<unknown>("/profile/batch-profiles", { method: "POST", body: numbers }),
    apiRequest<unknown>("/profile/aggregate-stats/batch-aggregate-stats", { method: "POST", body: missing }),
  ]);
  const byAccount = (reply: unknown) => {
    const map = new Map<string, Doc>();
    if (Array.isArray(reply))
      for (const entry of reply)
        if (isDoc(entry) && entry.accountId !== undefined && entry.accountId !== null) map.set(String(entry.accountId), entry);
    return map;
  };
  const profilesById = byAccount(profileReply);
  const aggregatesById = byAccount(aggregateReply);
  for (const account of missing) {
    const profile = profilesById.get(account);
    const aggregate = aggregatesById.get(account);
    if (!profile && !aggregate) continue;
    const data = playerDataFrom(account, profile ?? null, aggregate ?? null);
    profiles.set(account, data);
    result[account] = data;
  }
  return result;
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
