// The two roads to the verdict. Live: a match the tracker reports
// `available` while the interface runs, if it ended at most 30 minutes
// ago. Catch-up: at start or sign-in, the newest played match if it ended
// at most 15 minutes ago and its verdict was never shown. Either road
// claims the match first, so one verdict shows at a time and no match
// shows twice.
import type { MatchRecord } from "../../services/types";
import { VerdictClaims } from "./claims";
import { CATCH_UP_MAX_AGE_MS, LIVE_MAX_AGE_MS, matchEndTime, resolveVerdict, type ResolveContext } from "./resolve";
import type { VerdictResult } from "./types";

export const LAST_SHOWN_KEY = "verdict_last_shown_match";

export interface TriggerDeps {
  // The signed-in user, the heroes and the mode as they are now.
  context: () => Omit<ResolveContext, "now">;
  now: () => number;
  listPlayed: () => Promise<MatchRecord[] | null>;
  readLastShown: () => Promise<unknown>;
  writeLastShown: (matchId: string) => Promise<unknown>;
  show: (result: VerdictResult, animate: boolean) => void;
}

// The stored id as text; a value that is neither text nor a number is none.
export function lastShownText(value: unknown): string | null {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return null;
}

export interface MatchStatusPayload {
  match_id?: unknown;
  status?: unknown;
}

export class VerdictTrigger {
  readonly claims = new VerdictClaims();
  private mounted = true;

  constructor(private readonly deps: TriggerDeps) {}

  unmount(): void {
    this.mounted = false;
  }

  dismiss(): void {
    const owner = this.claims.ownerId;
    if (owner !== null) this.claims.release(owner, false);
  }

  async onMatchStatus(payload: unknown): Promise<void> {
    const { match_id: id, status } = (typeof payload === "object" && payload !== null ? payload : {}) as MatchStatusPayload;
    if (status !== "available") return;
    const matchId = typeof id === "number" && Number.isFinite(id) ? String(id) : typeof id === "string" ? id : "";
    if (matchId === "") return;
    if (!this.claims.claim(matchId, "live")) return;
    await this.open(matchId, LIVE_MAX_AGE_MS, "live: status -> available");
  }

  async catchUp(): Promise<void> {
    const [records, stored] = await Promise.all([
      this.deps.listPlayed().catch(() => null),
      this.deps.readLastShown().catch(() => null),
    ]);
    const record = Array.isArray(records) ? records[0] : undefined;
    if (!record || record.status !== "available" || !record.matchId) return;
    const matchId = String(record.matchId);
    if (matchId === lastShownText(stored)) return;
    const end = matchEndTime(record);
    const ago = end === null ? Infinity : this.deps.now() - end;
    if (ago > CATCH_UP_MAX_AGE_MS) return;
    if (!this.claims.claim(matchId, "catch-up")) return;
    await this.open(matchId, CATCH_UP_MAX_AGE_MS, `catch-up: ended ${Math.round(ago / 60000)} min ago`);
  }

  private async open(matchId: string, maxAgeMs: number, why: string): Promise<void> {
    const context = this.deps.context();
    const outcome = await resolveVerdict(matchId, maxAgeMs, { ...context, now: this.deps.now() });
    if (!this.mounted) {
      this.claims.release(matchId, true);
      return;
    }
    if (!outcome.result) {
      this.claims.release(matchId, !outcome.permanent);
      return;
    }
    this.deps.writeLastShown(matchId).catch(() => {});
    console.info(`[verdict] opening for match ${matchId} (${why})`);
    this.deps.show(outcome.result, this.deps.context().mode !== "instant");
  }
}
