// Whether a match gets a verdict, and the verdict itself. A refusal is
// permanent when the match can never qualify (spectated, another account's,
// too old, no hero) and passing when it may later (no record yet, the
// heroes not loaded, the backend without data).
import type { Hero } from "../../services/catalog";
import type { MatchRecord, PostMatchVerdict } from "../../services/types";
import { buildVerdictResult } from "./buildResult";
import type { VerdictReplies, VerdictResult } from "./types";

export const LIVE_MAX_AGE_MS = 1_800_000;
export const CATCH_UP_MAX_AGE_MS = 900_000;

export type Resolution = { result: VerdictResult } | { result: null; permanent: boolean };

const DIGITS = /^\d+$/;
export const isDecimalId = (value: unknown): value is string => typeof value === "string" && DIGITS.test(value);

const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

// The end of the match: its start plus its length, else when it was stored.
export function matchEndTime(record: MatchRecord): number | null {
  if (finite(record.playedAt) && finite(record.matchDuration) && record.matchDuration >= 0)
    return record.playedAt + record.matchDuration * 1000;
  return finite(record.storedAt) ? record.storedAt : null;
}

// The win as the local record knows it: its team against the winning side.
export function recordWin(record: MatchRecord): boolean | null {
  const team = record.summary?.teamId;
  if (typeof record.amberHandWon !== "boolean" || (team !== 2 && team !== 3)) return null;
  return (team === 2) === record.amberHandWon;
}

export interface ResolveContext {
  accountId: string | null;
  playerName: string | null;
  mode: PostMatchVerdict;
  heroesById: Record<number, Hero>;
  now: number;
  readRecord: (matchId: string) => Promise<MatchRecord | null>;
  fetchReplies: (matchId: string, accountId: string, heroId: number) => Promise<VerdictReplies>;
}

const passing: Resolution = { result: null, permanent: false };
const permanent: Resolution = { result: null, permanent: true };

export async function resolveVerdict(matchId: string, maxAgeMs: number, context: ResolveContext): Promise<Resolution> {
  // Every path of the reads is formed from these ids; anything but digits
  // never reaches a command.
  if (!isDecimalId(matchId)) return permanent;
  const { accountId } = context;
  if (!isDecimalId(accountId) || context.mode === "off") return passing;

  let record: MatchRecord | null;
  try {
    record = await context.readRecord(matchId);
  } catch {
    return passing;
  }
  if (!record || typeof record !== "object") return passing;

  const owner = record.localPlayerAccountId;
  if (record.spectated === true) return permanent;
  if (owner !== undefined && owner !== null && owner !== "" && String(owner) !== accountId) return permanent;

  const end = matchEndTime(record);
  if (end === null || context.now - end > maxAgeMs) return permanent;

  const heroId = record.summary?.heroId;
  if (typeof heroId !== "number" || !Number.isSafeInteger(heroId) || heroId < 0) return permanent;
  const hero = context.heroesById[heroId];
  if (!hero) return passing;

  try {
    const replies = await context.fetchReplies(matchId, accountId, heroId);
    const result = buildVerdictResult({
      replies,
      matchId,
      accountId,
      playerName: context.playerName,
      hero,
      recordWon: recordWin(record),
    });
    return result ? { result } : passing;
  } catch {
    return passing;
  }
}
