// One run of the forecast's loader, and the cache that outlives the panel.
// A run asks the backend for the targets at the current time; a reply
// without statistics means the match has run past the backend's data, so
// the last reply stays with its targets frozen, or, with nothing shown
// yet, the last time slice the backend still covers is searched for. Every
// run ends at its first failed request: a backend that cannot be reached
// costs one request a run, never a burst.
import { apiRequest } from "../../../services/api";
import type { Bounds, CurrentMetrics } from "./forecastMath";

export interface ForecastReply {
  stats: Record<string, Bounds>;
  [field: string]: unknown;
}

// What the backend is asked; nothing else is sent.
export interface ForecastRequest {
  heroId: number;
  rankTier: number;
  gameTimeSeconds: number;
  currentMetrics: CurrentMetrics;
  localPlayerPp: number | null;
  lobbyAvgPp: number | null;
}

export interface Shown {
  reply: ForecastReply | null;
  frozen: boolean;
}

export const SLICE_SECONDS = 180;
export const MAX_PROBES = 10;
export const EXPECTED_PERFORMANCE_PATH = "/expected-performance";

export type Fetch = (body: ForecastRequest) => Promise<unknown>;

export const fetchExpected: Fetch = (body) => apiRequest<unknown>(EXPECTED_PERFORMANCE_PATH, { method: "POST", body });

const isDoc = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

export const isValidReply = (reply: unknown): reply is ForecastReply =>
  isDoc(reply) && isDoc(reply.stats) && Object.keys(reply.stats).length > 0;

// ---- the cache --------------------------------------------------------------------------

interface CacheSlot extends Shown {
  key: string;
}

let cache: CacheSlot | null = null;

export const forecastKey = (heroId: number, tier: number) => `${heroId}:${tier}`;
export const cachedForecast = (key: string): Shown | null =>
  cache && cache.key === key ? { reply: cache.reply, frozen: cache.frozen } : null;
const store = (key: string, shown: Shown) => {
  cache = { key, ...shown };
};
export function clearForecastCache(): void {
  cache = null;
}

// ---- one run ------------------------------------------------------------------------------

export interface RunContext {
  key: string;
  // The request as the inputs stand now.
  request: () => ForecastRequest;
  shown: () => Shown;
  show: (shown: Shown) => void;
  // False once the panel closed or its inputs changed: the run is dropped.
  wanted: () => boolean;
  fetch?: Fetch;
}

export async function forecastRun({ key, request, shown, show, wanted, fetch = fetchExpected }: RunContext): Promise<void> {
  const body = request();
  const reply = await fetch(body);
  if (!wanted() || reply === null || reply === undefined) return;
  if (isValidReply(reply)) {
    const next = { reply, frozen: false };
    store(key, next);
    show(next);
    return;
  }
  const current = shown();
  if (current.reply) {
    const next = { reply: current.reply, frozen: true };
    store(key, next);
    show(next);
    return;
  }
  // The last slice the backend covers: low 0, high two slices short of now.
  let low = 0;
  let high = Math.floor(body.gameTimeSeconds / SLICE_SECONDS) - 2;
  let found: ForecastReply | null = null;
  for (let probes = 0; probes < MAX_PROBES && low <= high; probes += 1) {
    const middle = Math.floor((low + high) / 2);
    const probe = await fetch({ ...request(), gameTimeSeconds: (middle + 1) * SLICE_SECONDS });
    if (!wanted()) return;
    // No answer at all ends the search with what it found.
    if (probe === null || probe === undefined) break;
    if (isValidReply(probe)) {
      found = probe;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  if (!found) return;
  const next = { reply: found, frozen: true };
  store(key, next);
  show(next);
}
