// The program's commands as the interface calls them. The command map, the
// argument and reply types and one wrapper per command are generated from
// the program's own tables (generated/, written by the build; see
// scripts/refresh-interface), so no wrapper can send a key, an order or a
// kind the program does not read. This module passes them on, keeps the
// types of the replies whose records the program does not declare yet
// (untypedReplies.ts reads them here), and the few wrappers that do more
// than send their arguments.
import type { Json } from "./bridge";
import * as generated from "./generated/wrappers";
import type { ArgOf } from "./generated/wrappers";
import type { UpdateStatus as SentUpdateStatus } from "./generated/types";
import type { MatchRecord, Preferences } from "./types";

export * from "./generated/wrappers";
export { COMMANDS } from "./generated/commandMap";
export type { ArgDef, ArgKind, CommandArgs, CommandDef, CommandName } from "./generated/commandMap";
export type * from "./generated/types";

// ---- reply types the program does not declare yet ---------------------------

export type UpdateState =
  | "idle"
  | "checking"
  | "available"
  | "downloading"
  | "ready"
  | "installing"
  | "upToDate"
  | "error";

// The updater's status as the pages keep it (a page starts from `{ state:
// "idle" }`); the program sends it whole, with a state of UpdateState.
export interface UpdateStatus {
  state: UpdateState;
  apply?: "install" | "restart";
  currentVersion?: string;
  version?: string | null;
  notes?: string | null;
  downloaded?: number | null;
  total?: number | null;
  error?: string | null;
}

// The status as the program sends it (`update_status`, `update_status_get`):
// whole, with the states and apply modes above.
export type { SentUpdateStatus };

export interface FrameInsets {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export type BreadcrumbLevel = "debug" | "info" | "warn" | "error";

// What `ingest_match` (and `ingest_retry`) answer; record changes follow as
// `match_status` events.
export interface IngestMatchReply {
  status: "available" | "ingesting" | "needs_history_open" | "unknown_match" | string;
}

// The match-ingestion page's view of one account (`ingest_page_state`).
export type IngestCardStatus = "available" | "not_ingested" | "waiting" | "ingesting" | "unavailable";

// One match of the account's in-game history. `page` and `slot` (1 to 16)
// place it in the game's own list; the statistics are there once the
// backend has the match.
export interface IngestCard {
  matchId: string;
  heroId: number | null;
  status: IngestCardStatus | string;
  awaitingGame: boolean;
  outcome: "win" | "loss" | "not_scored" | "penalized" | "unknown" | string;
  brawl: { us: number; them: number; avgRoundS: number } | null;
  durationS: number | null;
  mode: string;
  lowPri: boolean;
  // Seconds since 1970.
  startTime: number | null;
  netWorth: number | null;
  kills: number | null;
  deaths: number | null;
  assists: number | null;
  page: number;
  slot: number;
  mvpScore: number | null;
  globalRank: number | null;
  averageRank: number | null;
  [field: string]: unknown;
}

export interface IngestStatusCounts {
  available: number;
  notIngested: number;
  waiting: number;
  ingesting: number;
  unavailable: number;
}

// The account's id sync with the backend.
export interface IngestBackendSync {
  running: boolean;
  // Milliseconds since 1970; 0 for never.
  syncedAt: number;
  ok: boolean;
  error: string | null;
  [field: string]: unknown;
}

export interface IngestPageState {
  account: { accountId: string; source: "live" | "signed_in" | "none" | string; mismatch: boolean };
  progress: {
    total: number;
    canonTotal: number;
    complete: boolean;
    awaitingEvidence: boolean;
    counts?: IngestStatusCounts;
    backend?: IngestBackendSync;
    [field: string]: unknown;
  };
  page: {
    index: number;
    pages: number;
    total: number;
    filter: IngestCardStatus | null;
    modes: string[] | null;
    cards: IngestCard[];
  };
  selected: IngestCard | null;
  session: { copied: number; ingested: number; processing: number; awaiting: number; failed: number };
  copyNext: { copied: IngestCard | null; next: IngestCard | null; total: number } | null;
  rateLimited: boolean;
}

// The check of all not-ingested matches (`ingest_check_get`, `ingest_check_all`
// and the `ingest_check` event); times in milliseconds, 0 when not yet.
export interface IngestCheckStatus {
  running: boolean;
  cancelled: boolean;
  total: number;
  done: number;
  found: number;
  ingested: number;
  needsAction: number;
  failed: number;
  startedAt: number;
  finishedAt: number;
  [field: string]: unknown;
}

// ---- wrappers that do more than send ----------------------------------------

// The route is the page location's hash, or its path when there is none.
function currentRoute(): string {
  if (typeof window === "undefined") return "";
  return window.location.hash || window.location.pathname;
}

export const reportJsBreadcrumb = (level: BreadcrumbLevel | ArgOf<"report_js_breadcrumb", "level">, message: string) =>
  generated.reportJsBreadcrumb(level, message);
export const reportJsError = (message: string, module?: string | null, context?: string | null) =>
  generated.reportJsError(message, module, context, currentRoute());

export const windowFrameInsets = async (): Promise<FrameInsets> => {
  const [left, top, right, bottom] = await generated.windowFrameInsets();
  return { left, top, right, bottom };
};

// A setting's stored value, typed by the caller who knows the setting.
export const appSettingGet = <T = Json>(key: string) => generated.appSettingGet(key) as Promise<T | null>;
// The stored document as it is: possibly partial, possibly not an object.
export const readPreferences = () => appSettingGet<Partial<Preferences>>("preferences");
// Lays the named members of each named section over the preferences as the
// program holds them now, and answers the document as stored.
export const appPreferencesUpdate = (changes: Record<string, Record<string, unknown>>) =>
  generated.appPreferencesUpdate(changes);

// Any truthy value forces the install.
export const updateInstall = (force?: unknown) => generated.updateInstall(Boolean(force));

export const inspectNode = (kind: string, typeName: string, addr: string, count = 0, stride = 0) =>
  generated.inspectNode(kind, typeName, addr, count, stride);

export const matchHistoryList = (limit = 100): Promise<MatchRecord[]> => generated.matchHistoryList(limit);
export const matchHistoryListPlayed = (limit = 100): Promise<MatchRecord[]> => generated.matchHistoryListPlayed(limit);
export const historyScanIngest = (force = false) => generated.historyScanIngest(force);

export const buildlabSurface = (slot = -1) => generated.buildlabSurface(slot);

export const lfgFetchParties = (filters: Json, page = 0) => generated.lfgFetchParties(filters, page);

// Every clip, or `limit` of them after the clip given by its time and id.
export const clipListCompact = (
  part: { limit?: number | null; afterCreatedAt?: number | null; afterId?: number | null } = {},
) => generated.clipListCompact(part.limit ?? null, part.afterCreatedAt ?? null, part.afterId ?? null);
