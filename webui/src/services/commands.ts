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

// The statuses a card of the match-ingestion page (`ingest_page_state`,
// whose records the program declares) may have.
export type IngestCardStatus = "available" | "not_ingested" | "waiting" | "ingesting" | "unavailable";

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
