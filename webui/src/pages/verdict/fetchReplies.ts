// The verdict's five backend reads, all started at once. The match is
// read again while the backend has no players for it yet: at most four
// requests, 1500 ms apart; the last reply counts whatever it holds.
import { apiPath, apiRequest } from "../../services/api";
import type { VerdictReplies } from "./types";

export const MATCH_READS = 4;
export const MATCH_RETRY_MS = 1500;

export interface FetchOptions {
  request?: (path: string | null) => Promise<unknown>;
  sleep?: (ms: number) => Promise<void>;
}

const hasPlayers = (reply: unknown) =>
  typeof reply === "object" && reply !== null && Array.isArray((reply as { players?: unknown }).players) &&
  (reply as { players: unknown[] }).players.length > 0;

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// Every id must be decimal digits: apiPath refuses anything else, and the
// read then answers nothing.
export async function fetchVerdictReplies(
  matchId: string,
  accountId: string,
  heroId: number | null,
  { request = (path) => apiRequest(path), sleep = wait }: FetchOptions = {},
): Promise<VerdictReplies> {
  const readMatch = async () => {
    let reply: unknown = null;
    for (let attempt = 0; attempt < MATCH_READS; attempt += 1) {
      if (attempt > 0) await sleep(MATCH_RETRY_MS);
      reply = await request(apiPath`/match/${matchId}`);
      if (hasPlayers(reply)) break;
    }
    return reply;
  };
  const [match, breakdown, heroHistory, standing, heroStanding] = await Promise.all([
    readMatch(),
    request(apiPath`/profile/${accountId}/match/${matchId}/pp-breakdown`),
    heroId === null
      ? Promise.resolve(null)
      : request(apiPath`/profile/hero-pp-history/${accountId}/${heroId}?version=3&forMatch=${matchId}`),
    request(apiPath`/profile/${accountId}/valve-rank?forMatch=${matchId}`),
    request(apiPath`/profile/hero-performances/${accountId}?version=3&forMatch=${matchId}`),
  ]);
  return { match, breakdown, heroHistory, standing, heroStanding };
}
