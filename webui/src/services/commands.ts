// Every program command the interface sends, in one typed map: per command
// its argument keys in the order the program declares them, the value kind
// each key takes, and the reply type (plain JSON until a page types it).
// The wrappers below take their parameter types from this map and send
// through `send`, which builds the argument object from the map alone, so
// no wrapper can send a key, an order or a kind the program does not read.
// Optional values travel as null rather than being left out, and defaults
// are sent explicitly.
import { invoke, type Json } from "./bridge";
import type {
  AudioConfig,
  AudioInputDevice,
  AudioProcessList,
  CaptureCapabilities,
  CaptureMonitor,
  CaptureStatus,
  DiskSpace,
  LiveSnapshot,
  MatchRecord,
  MatchStats,
  Preferences,
  QuestState,
  ReaderStatus,
  VideoConfig,
} from "./types";

// ---- reply types ------------------------------------------------------------

import type { C4Document } from "./types/c4";
import type { ClipColumns, ClipRecord, MatchEventRow } from "./types/clips";
import type { FriendsSnapshot } from "./types/friends";
import type { LfgDocument } from "./types/lfg";
import type {
  AccountCache,
  ArrayRow,
  BackfillBansReply,
  BackfillPathsReply,
  BuildLabSurfaceReply,
  CachedMatch,
  EntityRef,
  InspectedField,
  LobbyReply,
  PartyReply,
  RecordingStatus,
  SchemaHit,
  WalkReport,
} from "./types/console";

export interface AppMode {
  ingest: boolean;
  version: string;
}

export interface AuthState {
  isAuthenticated: boolean;
  accountId?: string;
  profile?: Record<string, unknown> | null;
  error?: string | null;
  degraded?: boolean;
}

export type UpdateState =
  | "idle"
  | "checking"
  | "available"
  | "downloading"
  | "ready"
  | "installing"
  | "upToDate"
  | "error";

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

export interface SyscheckReport {
  gameAccessDenied: boolean;
  [field: string]: unknown;
}

export interface FrameInsets {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export type BreadcrumbLevel = "debug" | "info" | "warn" | "error";

// Whether the local Discord client answers, and whether presence is on.
export interface DiscordStatus {
  connected: boolean;
  enabled: boolean;
}

// The system's display name of a monitor (the shell's monitor name) to the
// monitor's own name.
export type MonitorNames = Record<string, string>;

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

// What `ingest_copy_next` marked as copied; `matchId` null when none is left.
export interface IngestCopyReply {
  matchId: string | null;
  index: number;
  total: number;
}

// ---- the map ----------------------------------------------------------------

// The value kinds of the program's argument decoder. Integers must be whole
// numbers within the kind's range; 64-bit match and account ids are sent as
// decimal text, so they are "string" here.
export type ArgKind =
  | "string"
  | "boolean"
  | "number"
  | "i32"
  | "i64"
  | "u32"
  | "u64"
  | "any"
  | "object"
  | "string[]"
  | "i64[]"
  | "object[]";

interface KindValue {
  string: string;
  boolean: boolean;
  number: number;
  i32: number;
  i64: number;
  u32: number;
  u64: number;
  any: Json;
  object: Record<string, unknown>;
  "string[]": string[];
  "i64[]": number[];
  "object[]": Record<string, unknown>[];
}

export interface ArgDef<K extends string = string, T extends ArgKind = ArgKind, O extends boolean = boolean> {
  readonly key: K;
  readonly type: T;
  readonly optional: O;
}

export interface CommandDef<A extends readonly ArgDef[] = readonly ArgDef[], R = Json> {
  readonly args: A;
  // Carries the reply type only; never set.
  readonly reply?: R;
}

const arg = <const K extends string, const T extends ArgKind>(key: K, type: T): ArgDef<K, T, false> => ({
  key,
  type,
  optional: false,
});
const opt = <const K extends string, const T extends ArgKind>(key: K, type: T): ArgDef<K, T, true> => ({
  key,
  type,
  optional: true,
});
const command =
  <R = Json>() =>
  <const A extends readonly ArgDef[]>(...args: A): CommandDef<A, R> => ({ args });

export const COMMANDS = {
  // Application shell and start-up
  autostart_disable: command<null>()(),
  autostart_enable: command<null>()(),
  autostart_status: command<boolean>()(),
  open_external: command<null>()(arg("url", "string")),
  open_log_folder: command<null>()(),
  system_check: command<SyscheckReport>()(),
  window_close_choice: command<null>()(arg("exit", "boolean"), arg("remember", "boolean")),
  window_close_guard: command<null>()(arg("guarded", "boolean")),
  window_frame_insets: command<number[]>()(),
  window_is_maximized: command<boolean>()(),
  // Local database and settings
  app_setting_get: command<Json>()(arg("key", "string")),
  app_setting_set: command<null>()(arg("key", "string"), arg("value", "any")),
  app_preferences_update: command<Json>()(arg("changes", "any")),
  // Backend client, sign-in and telemetry
  auth_login: command<string>()(),
  auth_logout: command<null>()(),
  auth_status: command<AuthState>()(),
  http_get: command<string>()(arg("url", "string")),
  http_post: command<string>()(arg("url", "string"), opt("body", "any")),
  livepush_apply: command<null>()(),
  quillmarsh_get: command<string>()(arg("path", "string")),
  quillmarsh_post: command<string>()(arg("path", "string"), opt("body", "any")),
  report_js_breadcrumb: command<null>()(arg("level", "string"), arg("message", "string")),
  report_js_error: command<null>()(arg("message", "string"), opt("module", "string"), opt("context", "string"), opt("route", "string")),
  // Game reader service
  cache_match_list: command<CachedMatch[] | null>()(),
  cache_shared_objects: command<AccountCache | null>()(),
  get_match_bundle: command<Json>()(arg("matchId", "string")),
  // Match tracker and history
  match_history_delete: command<boolean>()(arg("matchId", "string")),
  match_history_get: command<MatchRecord | null>()(arg("matchId", "string")),
  match_history_list: command<MatchRecord[]>()(opt("limit", "i64")),
  match_history_list_played: command<MatchRecord[]>()(opt("limit", "i64")),
  match_history_stats: command<MatchStats>()(),
  // Match ingest and enrichment
  ingest_retry: command<IngestMatchReply>()(arg("matchId", "string")),
  // Capture engine
  capture_audio_inputs: command<AudioInputDevice[]>()(),
  capture_audio_processes: command<AudioProcessList>()(),
  // Capture and clip commands
  capture_audio_config: command<Partial<AudioConfig>>()(),
  capture_capabilities: command<Partial<CaptureCapabilities>>()(),
  capture_detect_recommended: command<Partial<VideoConfig>>()(),
  capture_dir: command<string>()(),
  capture_disk_space: command<DiskSpace | null>()(opt("path", "string")),
  capture_extract_clip: command<Json>()(arg("src", "string"), arg("start", "number"), arg("dur", "number")),
  capture_list_monitors: command<CaptureMonitor[]>()(),
  capture_mic_test_start: command<null>()(arg("filters", "object[]")),
  capture_mic_test_stop: command<null>()(),
  capture_mic_test_update: command<null>()(arg("filters", "object[]")),
  capture_open_folder: command<Json>()(arg("kind", "string")),
  capture_pick_dir: command<string | null>()(),
  capture_save_clip: command<Json>()(),
  capture_set_audio_config: command<null>()(arg("config", "object")),
  capture_set_dir: command<string>()(arg("path", "string")),
  capture_set_video_config: command<null>()(arg("config", "object")),
  capture_start: command<CaptureStatus>()(),
  capture_start_recording: command<string>()(),
  capture_status: command<CaptureStatus>()(),
  capture_stop: command<CaptureStatus>()(),
  // The recording's path.
  capture_stop_recording: command<string>()(),
  capture_video_config: command<Partial<VideoConfig>>()(),
  clip_audio_tracks: command<Json>()(arg("id", "i64")),
  clip_backfill_meta: command<number>()(),
  clip_copy_file: command<null>()(arg("id", "i64")),
  clip_delete: command<null>()(arg("id", "i64")),
  clip_delete_bulk: command<number>()(arg("ids", "i64[]")),
  clip_export: command<Json>()(arg("spec", "object")),
  clip_export_cancel: command<Json>()(arg("jobId", "string")),
  clip_export_estimate: command<Json>()(arg("spec", "object")),
  clip_list: command<ClipRecord[]>()(),
  clip_list_compact: command<ClipColumns>()(opt("limit", "u32"), opt("afterCreatedAt", "i64"), opt("afterId", "i64")),
  clip_list_recent: command<ClipRecord[]>()(arg("sinceMs", "i64"), arg("limit", "u32")),
  clip_match_events: command<MatchEventRow[]>()(arg("matchId", "string")),
  clip_rename: command<null>()(arg("id", "i64"), opt("title", "string")),
  clip_rescore: command<number>()(),
  clip_set_pinned: command<null>()(arg("id", "i64"), arg("pinned", "boolean")),
  clip_show_in_folder: command<null>()(arg("id", "i64")),
  editor_project_load: command<Json>()(),
  editor_project_save: command<Json>()(arg("project", "object")),
  media_base_url: command<string | null>()(),
  monitor_names: command<MonitorNames>()(),
  // Command dispatcher
  app_mode: command<AppMode>()(),
  backfill_match_bans: command<BackfillBansReply>()(arg("matchId", "string")),
  backfill_match_paths: command<BackfillPathsReply>()(arg("matchId", "string")),
  buildlab_reload_catalog: command<Json>()(),
  buildlab_surface: command<BuildLabSurfaceReply>()(arg("slot", "i32")),
  cache_match_metadata: command<Json>()(arg("matchId", "string")),
  cache_scan_account: command<AccountCache | null>()(),
  cache_scan_matches: command<CachedMatch[] | null>()(),
  // The bundle's path.
  diagnostics_export: command<string>()(),
  dump_modifiers: command<Json>()(),
  dump_schema: command<Json>()(arg("class", "string")),
  dump_tracked_stats: command<Json>()(),
  find_classes: command<Json>()(arg("substr", "string")),
  frontend_ready: command<null>()(),
  get_creeps: command<Json>()(),
  get_live: command<LiveSnapshot>()(),
  get_lobby_details: command<LobbyReply>()(),
  get_match_ids: command<Json>()(),
  get_minimap: command<Json>()(),
  get_objectives: command<Json>()(),
  get_party_details: command<PartyReply>()(),
  get_player_loadout: command<Json>()(arg("slot", "i32")),
  get_status: command<ReaderStatus>()(),
  hero_name_map: command<Record<string, string>>()(),
  history_scan_ingest: command<Json>()(opt("force", "boolean")),
  ingest_check_all: command<IngestCheckStatus>()(),
  ingest_check_cancel: command<Json>()(),
  ingest_check_get: command<IngestCheckStatus>()(),
  ingest_copy_next: command<IngestCopyReply | null>()(opt("matchId", "string"), opt("modes", "string[]")),
  ingest_copy_reset: command<Json>()(),
  ingest_history_sync_backend: command<Json>()(),
  ingest_mark_unavailable: command<boolean>()(arg("matchId", "string")),
  ingest_match: command<IngestMatchReply>()(arg("matchId", "string")),
  ingest_page_active: command<Json>()(arg("open", "boolean")),
  ingest_page_state: command<IngestPageState>()(arg("page", "u32"), opt("filter", "string"), opt("modes", "string[]"), opt("selected", "string")),
  ingest_rate_limit_pause: command<Json>()(),
  ingest_rate_limit_resume: command<Json>()(),
  inspect_entity: command<InspectedField[]>()(arg("class", "string"), arg("addr", "string")),
  inspect_node: command<InspectedField[]>()(arg("kind", "string"), arg("typeName", "string"), arg("addr", "string"), arg("count", "u64"), arg("stride", "u64")),
  is_game_running: command<boolean>()(),
  list_entities: command<EntityRef[]>()(),
  live_detail_set: command<Json>()(arg("full", "boolean")),
  read_array: command<ArrayRow[]>()(arg("addr", "string"), arg("count", "u64"), arg("stride", "u64")),
  read_raw: command<string>()(arg("addr", "string"), arg("len", "u64")),
  reconnect: command<Json>()(),
  recording_status: command<RecordingStatus>()(),
  search_schema: command<SchemaHit[]>()(arg("query", "string")),
  start_recording: command<string>()(opt("fields", "string[]")),
  stop_recording: command<RecordingStatus>()(),
  walk_now: command<WalkReport>()(),
  weapon_stats_map: command<Json>()(),
  // Party finder and mini-game
  c4_abandon: command<Json>()(arg("code", "string")),
  c4_cancel_queue: command<Json>()(),
  c4_clear_ranked_result: command<Json>()(),
  c4_create: command<Json>()(arg("displayName", "string"), arg("heroId", "i64"), arg("preferredPlayer", "i64"), arg("persistent", "boolean")),
  c4_get_state: command<C4Document>()(),
  c4_join: command<Json>()(arg("code", "string"), arg("displayName", "string"), arg("heroId", "i64")),
  c4_leave: command<Json>()(),
  c4_make_move: command<Json>()(arg("column", "i64")),
  c4_queue_ranked: command<Json>()(arg("displayName", "string"), arg("heroId", "i64")),
  c4_refresh_active_games: command<Json>()(),
  c4_rejoin: command<Json>()(arg("code", "string")),
  c4_rematch: command<Json>()(),
  c4_request_swap: command<Json>()(),
  c4_set_active: command<Json>()(arg("active", "boolean")),
  c4_update_hero: command<Json>()(arg("heroId", "i64")),
  lfg_accept_application: command<Json>()(arg("applicationId", "any")),
  lfg_apply: command<Json>()(arg("partyId", "any"), arg("heroes", "any")),
  lfg_close_party: command<Json>()(arg("partyId", "any")),
  lfg_fetch_parties: command<Json>()(arg("filters", "any"), arg("page", "i64")),
  lfg_get_my_party: command<Json>()(),
  lfg_get_pending_applications: command<Json>()(arg("partyId", "any")),
  lfg_get_state: command<LfgDocument>()(),
  lfg_publish_party: command<Json>()(arg("config", "any")),
  lfg_reject_application: command<Json>()(arg("applicationId", "any")),
  lfg_set_active: command<Json>()(arg("active", "boolean")),
  lfg_update_party: command<Json>()(arg("partyId", "any"), arg("updates", "any")),
  // Friends, quests, presence and ad surface
  discord_apply: command<Json>()(),
  discord_status: command<DiscordStatus>()(),
  friends_refresh: command<null>()(),
  friends_set_active: command<null>()(arg("active", "boolean")),
  get_friends_status: command<FriendsSnapshot>()(),
  quest_claim: command<QuestState>()(arg("questId", "string")),
  quests_get_state: command<QuestState>()(),
  quests_refresh: command<QuestState>()(),
  // Desktop integration
  hotkey_clear: command<Json>()(arg("action", "string")),
  hotkey_get_all: command<Record<string, string>>()(),
  hotkey_rebind: command<Json>()(arg("action", "string"), arg("accel", "string")),
  hotkey_reset: command<Json>()(arg("action", "string")),
  update_check: command<null>()(),
  update_install: command<null>()(opt("force", "boolean")),
  update_status_get: command<UpdateStatus>()(),
} as const satisfies Record<string, CommandDef>;

export type CommandName = keyof typeof COMMANDS;
type ArgDefsOf<N extends CommandName> = (typeof COMMANDS)[N]["args"][number];
type ValueOf<D> = D extends ArgDef<string, infer T, infer O> ? (O extends true ? KindValue[T] | null : KindValue[T]) : never;

// The argument object of a command: exactly its keys, optional ones as null.
export type CommandArgs<N extends CommandName> = { [D in ArgDefsOf<N> as D["key"]]: ValueOf<D> };
// The value type of one argument key of a command.
export type ArgOf<N extends CommandName, K extends keyof CommandArgs<N>> = CommandArgs<N>[K];
export type ReplyOf<N extends CommandName> = (typeof COMMANDS)[N] extends CommandDef<readonly ArgDef[], infer R> ? R : never;

// Builds the argument object in the map's key order from the map's keys
// only; an optional key left undefined travels as null. A command without
// arguments still sends an empty object.
function send<N extends CommandName>(
  name: N,
  ...given: keyof CommandArgs<N> extends never ? [] : [CommandArgs<N>]
): Promise<ReplyOf<N>> {
  const values = (given[0] ?? {}) as Record<string, unknown>;
  const payload: Record<string, unknown> = {};
  for (const def of COMMANDS[name].args as readonly ArgDef[]) {
    const value = values[def.key];
    payload[def.key] = value === undefined && def.optional ? null : value;
  }
  return invoke<ReplyOf<N>>(name, payload);
}

// ---- wrappers ---------------------------------------------------------------

// ---- interface entry, error reporting ------------------------------------
export const appMode = () => send("app_mode");
export const frontendReady = () => send("frontend_ready");
export const reportJsBreadcrumb = (
  level: BreadcrumbLevel | ArgOf<"report_js_breadcrumb", "level">,
  message: ArgOf<"report_js_breadcrumb", "message">,
) => send("report_js_breadcrumb", { level, message });

// The route is the page location's hash, or its path when there is none.
function currentRoute(): string {
  if (typeof window === "undefined") return "";
  return window.location.hash || window.location.pathname;
}

export const reportJsError = (
  message: ArgOf<"report_js_error", "message">,
  module?: ArgOf<"report_js_error", "module">,
  context?: ArgOf<"report_js_error", "context">,
) => send("report_js_error", { message, module: module ?? null, context: context ?? null, route: currentRoute() });

// ---- shell and start-up ---------------------------------------------------
export const openExternal = (url: ArgOf<"open_external", "url">) => send("open_external", { url });
export const openLogFolder = () => send("open_log_folder");
export const windowIsMaximized = () => send("window_is_maximized");
export const windowCloseChoice = (
  exit: ArgOf<"window_close_choice", "exit">,
  remember: ArgOf<"window_close_choice", "remember">,
) => send("window_close_choice", { exit, remember });
export const windowCloseGuard = (guarded: ArgOf<"window_close_guard", "guarded">) =>
  send("window_close_guard", { guarded });
export const windowFrameInsets = async (): Promise<FrameInsets> => {
  const [left, top, right, bottom] = await send("window_frame_insets");
  return { left, top, right, bottom };
};
export const monitorNames = () => send("monitor_names");
export const systemCheck = () => send("system_check");
export const mediaBaseUrl = () => send("media_base_url");
export const autostartStatus = () => send("autostart_status");
export const autostartEnable = () => send("autostart_enable");
export const autostartDisable = () => send("autostart_disable");
export const diagnosticsExport = () => send("diagnostics_export");

// ---- settings -------------------------------------------------------------
export const appSettingGet = <T = Json>(key: ArgOf<"app_setting_get", "key">) =>
  send("app_setting_get", { key }) as Promise<T | null>;
export const appSettingSet = (key: ArgOf<"app_setting_set", "key">, value: ArgOf<"app_setting_set", "value">) =>
  send("app_setting_set", { key, value });
// The stored document as it is: possibly partial, possibly not an object.
export const readPreferences = () => appSettingGet<Partial<Preferences>>("preferences");
// Lays the named members of each named section over the preferences as the
// program holds them now, and answers the document as stored.
export const appPreferencesUpdate = (changes: Record<string, Record<string, unknown>>) =>
  send("app_preferences_update", { changes }) as Promise<Partial<Preferences> | null>;

// ---- sign-in and backend --------------------------------------------------
export const authStatus = () => send("auth_status");
export const authLogin = () => send("auth_login");
export const authLogout = () => send("auth_logout");
export const quillmarshGet = (path: ArgOf<"quillmarsh_get", "path">) => send("quillmarsh_get", { path });
export const quillmarshPost = (path: ArgOf<"quillmarsh_post", "path">, body?: ArgOf<"quillmarsh_post", "body">) =>
  send("quillmarsh_post", { path, body: body ?? null });
export const httpGet = (url: ArgOf<"http_get", "url">) => send("http_get", { url });
export const httpPost = (url: ArgOf<"http_post", "url">, body?: ArgOf<"http_post", "body">) =>
  send("http_post", { url, body: body ?? null });
export const livepushApply = () => send("livepush_apply");

// ---- updates and desktop integration --------------------------------------
export const updateStatusGet = () => send("update_status_get");
export const updateCheck = () => send("update_check");
// Any truthy value forces the install.
export const updateInstall = (force?: unknown) => send("update_install", { force: Boolean(force) });
export const hotkeyGetAll = () => send("hotkey_get_all");
export const hotkeyRebind = (action: ArgOf<"hotkey_rebind", "action">, accel: ArgOf<"hotkey_rebind", "accel">) =>
  send("hotkey_rebind", { action, accel });
export const hotkeyReset = (action: ArgOf<"hotkey_reset", "action">) => send("hotkey_reset", { action });
export const hotkeyClear = (action: ArgOf<"hotkey_clear", "action">) => send("hotkey_clear", { action });
export const discordApply = () => send("discord_apply");
export const discordStatus = () => send("discord_status");

// ---- game reader, live state ----------------------------------------------
export const getStatus = () => send("get_status");
export const getLive = () => send("get_live");
export const isGameRunning = () => send("is_game_running");
export const reconnect = () => send("reconnect");
export const walkNow = () => send("walk_now");
export const liveDetailSet = (full: ArgOf<"live_detail_set", "full">) => send("live_detail_set", { full });
export const getLobbyDetails = () => send("get_lobby_details");
export const getPartyDetails = () => send("get_party_details");
export const getPlayerLoadout = (slot: ArgOf<"get_player_loadout", "slot">) => send("get_player_loadout", { slot });
export const weaponStatsMap = () => send("weapon_stats_map");
export const getObjectives = () => send("get_objectives");
export const getCreeps = () => send("get_creeps");
export const getMinimap = () => send("get_minimap");
export const getMatchIds = () => send("get_match_ids");
export const getMatchBundle = (matchId: ArgOf<"get_match_bundle", "matchId">) =>
  send("get_match_bundle", { matchId });
export const heroNameMap = () => send("hero_name_map");

// ---- developer console: memory and schema ---------------------------------
export const listEntities = () => send("list_entities");
export const inspectEntity = (cls: ArgOf<"inspect_entity", "class">, addr: ArgOf<"inspect_entity", "addr">) =>
  send("inspect_entity", { class: cls, addr });
export const inspectNode = (
  kind: ArgOf<"inspect_node", "kind">,
  typeName: ArgOf<"inspect_node", "typeName">,
  addr: ArgOf<"inspect_node", "addr">,
  count: ArgOf<"inspect_node", "count"> = 0,
  stride: ArgOf<"inspect_node", "stride"> = 0,
) => send("inspect_node", { kind, typeName, addr, count, stride });
export const readArray = (
  addr: ArgOf<"read_array", "addr">,
  count: ArgOf<"read_array", "count">,
  stride: ArgOf<"read_array", "stride">,
) => send("read_array", { addr, count, stride });
export const readRaw = (addr: ArgOf<"read_raw", "addr">, len: ArgOf<"read_raw", "len">) =>
  send("read_raw", { addr, len });
export const searchSchema = (query: ArgOf<"search_schema", "query">) => send("search_schema", { query });
export const dumpSchema = (cls: ArgOf<"dump_schema", "class">) => send("dump_schema", { class: cls });
export const findClasses = (substr: ArgOf<"find_classes", "substr">) => send("find_classes", { substr });
export const dumpModifiers = () => send("dump_modifiers");
export const dumpTrackedStats = () => send("dump_tracked_stats");
export const startRecording = (fields?: ArgOf<"start_recording", "fields">) =>
  send("start_recording", { fields: fields ?? null });
export const stopRecording = () => send("stop_recording");
export const recordingStatus = () => send("recording_status");

// ---- developer console: caches --------------------------------------------
export const cacheMatchList = () => send("cache_match_list");
export const cacheMatchMetadata = (matchId: ArgOf<"cache_match_metadata", "matchId">) =>
  send("cache_match_metadata", { matchId });
export const cacheScanAccount = () => send("cache_scan_account");
export const cacheScanMatches = () => send("cache_scan_matches");
export const cacheSharedObjects = () => send("cache_shared_objects");
export const backfillMatchBans = (matchId: ArgOf<"backfill_match_bans", "matchId">) =>
  send("backfill_match_bans", { matchId });
export const backfillMatchPaths = (matchId: ArgOf<"backfill_match_paths", "matchId">) =>
  send("backfill_match_paths", { matchId });

// ---- match history ----------------------------------------------------------
export const matchHistoryList = (limit: ArgOf<"match_history_list", "limit"> = 100) =>
  send("match_history_list", { limit });
export const matchHistoryListPlayed = (limit: ArgOf<"match_history_list_played", "limit"> = 100) =>
  send("match_history_list_played", { limit });
export const matchHistoryGet = (matchId: ArgOf<"match_history_get", "matchId">) =>
  send("match_history_get", { matchId });
export const matchHistoryDelete = (matchId: ArgOf<"match_history_delete", "matchId">) =>
  send("match_history_delete", { matchId });
export const matchHistoryStats = () => send("match_history_stats");
export const historyScanIngest = (force: ArgOf<"history_scan_ingest", "force"> = false) =>
  send("history_scan_ingest", { force });

// ---- match ingestion ------------------------------------------------------
export const ingestMatch = (matchId: ArgOf<"ingest_match", "matchId">) => send("ingest_match", { matchId });
export const ingestPageActive = (open: ArgOf<"ingest_page_active", "open">) => send("ingest_page_active", { open });
export const ingestPageState = (
  page: ArgOf<"ingest_page_state", "page">,
  filter?: ArgOf<"ingest_page_state", "filter">,
  modes?: ArgOf<"ingest_page_state", "modes">,
  selected?: ArgOf<"ingest_page_state", "selected">,
) => send("ingest_page_state", { page, filter: filter ?? null, modes: modes ?? null, selected: selected ?? null });
export const ingestHistorySyncBackend = () => send("ingest_history_sync_backend");
export const ingestCheckAll = () => send("ingest_check_all");
export const ingestCheckCancel = () => send("ingest_check_cancel");
export const ingestCheckGet = () => send("ingest_check_get");
export const ingestCopyNext = (matchId?: ArgOf<"ingest_copy_next", "matchId">, modes?: ArgOf<"ingest_copy_next", "modes">) =>
  send("ingest_copy_next", { matchId: matchId ?? null, modes: modes ?? null });
export const ingestCopyReset = () => send("ingest_copy_reset");
export const ingestMarkUnavailable = (matchId: ArgOf<"ingest_mark_unavailable", "matchId">) =>
  send("ingest_mark_unavailable", { matchId });
export const ingestRateLimitPause = () => send("ingest_rate_limit_pause");
export const ingestRateLimitResume = () => send("ingest_rate_limit_resume");
export const ingestRetry = (matchId: ArgOf<"ingest_retry", "matchId">) => send("ingest_retry", { matchId });

// ---- capture ------------------------------------------------------------
export const captureStart = () => send("capture_start");
export const captureStop = () => send("capture_stop");
export const captureStatus = () => send("capture_status");
export const captureSaveClip = () => send("capture_save_clip");
export const captureStartRecording = () => send("capture_start_recording");
export const captureStopRecording = () => send("capture_stop_recording");
export const captureExtractClip = (
  src: ArgOf<"capture_extract_clip", "src">,
  start: ArgOf<"capture_extract_clip", "start">,
  dur: ArgOf<"capture_extract_clip", "dur">,
) => send("capture_extract_clip", { src, start, dur });
export const captureCapabilities = () => send("capture_capabilities");
export const captureDetectRecommended = () => send("capture_detect_recommended");
export const captureListMonitors = () => send("capture_list_monitors");
export const captureVideoConfig = () => send("capture_video_config");
export const captureSetVideoConfig = (config: ArgOf<"capture_set_video_config", "config">) =>
  send("capture_set_video_config", { config });
export const captureAudioConfig = () => send("capture_audio_config");
export const captureSetAudioConfig = (config: ArgOf<"capture_set_audio_config", "config">) =>
  send("capture_set_audio_config", { config });
export const captureAudioInputs = () => send("capture_audio_inputs");
export const captureAudioProcesses = () => send("capture_audio_processes");
export const captureMicTestStart = (filters: ArgOf<"capture_mic_test_start", "filters">) =>
  send("capture_mic_test_start", { filters });
export const captureMicTestUpdate = (filters: ArgOf<"capture_mic_test_update", "filters">) =>
  send("capture_mic_test_update", { filters });
export const captureMicTestStop = () => send("capture_mic_test_stop");
export const captureDir = () => send("capture_dir");
export const captureDiskSpace = (path?: ArgOf<"capture_disk_space", "path">) =>
  send("capture_disk_space", { path: path ?? null });
export const capturePickDir = () => send("capture_pick_dir");
export const captureSetDir = (path: ArgOf<"capture_set_dir", "path">) => send("capture_set_dir", { path });
export const captureOpenFolder = (kind: ArgOf<"capture_open_folder", "kind">) => send("capture_open_folder", { kind });

// ---- clips, editor, export ------------------------------------------------
export const clipList = () => send("clip_list");
// Every clip, or `limit` of them after the clip given by its time and id.
export const clipListCompact = (part: Partial<CommandArgs<"clip_list_compact">> = {}) =>
  send("clip_list_compact", { limit: null, afterCreatedAt: null, afterId: null, ...part });
export const clipListRecent = (sinceMs: ArgOf<"clip_list_recent", "sinceMs">, limit: ArgOf<"clip_list_recent", "limit">) =>
  send("clip_list_recent", { sinceMs, limit });
export const clipDelete = (id: ArgOf<"clip_delete", "id">) => send("clip_delete", { id });
export const clipDeleteBulk = (ids: ArgOf<"clip_delete_bulk", "ids">) => send("clip_delete_bulk", { ids });
export const clipRename = (id: ArgOf<"clip_rename", "id">, title?: ArgOf<"clip_rename", "title">) =>
  send("clip_rename", { id, title: title ?? null });
export const clipSetPinned = (id: ArgOf<"clip_set_pinned", "id">, pinned: ArgOf<"clip_set_pinned", "pinned">) =>
  send("clip_set_pinned", { id, pinned });
export const clipCopyFile = (id: ArgOf<"clip_copy_file", "id">) => send("clip_copy_file", { id });
export const clipShowInFolder = (id: ArgOf<"clip_show_in_folder", "id">) => send("clip_show_in_folder", { id });
export const clipMatchEvents = (matchId: ArgOf<"clip_match_events", "matchId">) =>
  send("clip_match_events", { matchId });
export const clipAudioTracks = (id: ArgOf<"clip_audio_tracks", "id">) => send("clip_audio_tracks", { id });
export const clipBackfillMeta = () => send("clip_backfill_meta");
export const clipRescore = () => send("clip_rescore");
export const clipExport = (spec: ArgOf<"clip_export", "spec">) => send("clip_export", { spec });
export const clipExportCancel = (jobId: ArgOf<"clip_export_cancel", "jobId">) => send("clip_export_cancel", { jobId });
export const clipExportEstimate = (spec: ArgOf<"clip_export_estimate", "spec">) =>
  send("clip_export_estimate", { spec });
export const editorProjectLoad = () => send("editor_project_load");
export const editorProjectSave = (project: ArgOf<"editor_project_save", "project">) =>
  send("editor_project_save", { project });

// ---- build lab and catalogue ----------------------------------------------
export const buildlabSurface = (slot: ArgOf<"buildlab_surface", "slot"> = -1) => send("buildlab_surface", { slot });
export const buildlabReloadCatalog = () => send("buildlab_reload_catalog");

// ---- quests and friends ---------------------------------------------------
export const questsGetState = () => send("quests_get_state");
export const questsRefresh = () => send("quests_refresh");
export const questClaim = (questId: ArgOf<"quest_claim", "questId">) => send("quest_claim", { questId });
export const friendsSetActive = (active: ArgOf<"friends_set_active", "active">) =>
  send("friends_set_active", { active });
export const getFriendsStatus = () => send("get_friends_status");
export const friendsRefresh = () => send("friends_refresh");

// ---- party finder -----------------------------------------------------------
export const lfgGetState = () => send("lfg_get_state");
export const lfgSetActive = (active: ArgOf<"lfg_set_active", "active">) => send("lfg_set_active", { active });
export const lfgPublishParty = (config: ArgOf<"lfg_publish_party", "config">) => send("lfg_publish_party", { config });
export const lfgUpdateParty = (partyId: ArgOf<"lfg_update_party", "partyId">, updates: ArgOf<"lfg_update_party", "updates">) =>
  send("lfg_update_party", { partyId, updates });
export const lfgCloseParty = (partyId: ArgOf<"lfg_close_party", "partyId">) => send("lfg_close_party", { partyId });
export const lfgApply = (partyId: ArgOf<"lfg_apply", "partyId">, heroes: ArgOf<"lfg_apply", "heroes">) =>
  send("lfg_apply", { partyId, heroes });
export const lfgAcceptApplication = (applicationId: ArgOf<"lfg_accept_application", "applicationId">) =>
  send("lfg_accept_application", { applicationId });
export const lfgRejectApplication = (applicationId: ArgOf<"lfg_reject_application", "applicationId">) =>
  send("lfg_reject_application", { applicationId });
export const lfgFetchParties = (
  filters: ArgOf<"lfg_fetch_parties", "filters">,
  page: ArgOf<"lfg_fetch_parties", "page"> = 0,
) => send("lfg_fetch_parties", { filters, page });
export const lfgGetMyParty = () => send("lfg_get_my_party");
export const lfgGetPendingApplications = (partyId: ArgOf<"lfg_get_pending_applications", "partyId">) =>
  send("lfg_get_pending_applications", { partyId });

// ---- four-in-a-row ----------------------------------------------------------
export const c4GetState = () => send("c4_get_state");
export const c4SetActive = (active: ArgOf<"c4_set_active", "active">) => send("c4_set_active", { active });
export const c4Create = (
  displayName: ArgOf<"c4_create", "displayName">,
  heroId: ArgOf<"c4_create", "heroId">,
  preferredPlayer: ArgOf<"c4_create", "preferredPlayer">,
  persistent: ArgOf<"c4_create", "persistent">,
) => send("c4_create", { displayName, heroId, preferredPlayer, persistent });
export const c4Join = (
  code: ArgOf<"c4_join", "code">,
  displayName: ArgOf<"c4_join", "displayName">,
  heroId: ArgOf<"c4_join", "heroId">,
) => send("c4_join", { code, displayName, heroId });
export const c4MakeMove = (column: ArgOf<"c4_make_move", "column">) => send("c4_make_move", { column });
export const c4UpdateHero = (heroId: ArgOf<"c4_update_hero", "heroId">) => send("c4_update_hero", { heroId });
export const c4RequestSwap = () => send("c4_request_swap");
export const c4Rematch = () => send("c4_rematch");
export const c4Leave = () => send("c4_leave");
export const c4QueueRanked = (
  displayName: ArgOf<"c4_queue_ranked", "displayName">,
  heroId: ArgOf<"c4_queue_ranked", "heroId">,
) => send("c4_queue_ranked", { displayName, heroId });
export const c4CancelQueue = () => send("c4_cancel_queue");
export const c4ClearRankedResult = () => send("c4_clear_ranked_result");
export const c4RefreshActiveGames = () => send("c4_refresh_active_games");
export const c4Rejoin = (code: ArgOf<"c4_rejoin", "code">) => send("c4_rejoin", { code });
export const c4Abandon = (code: ArgOf<"c4_abandon", "code">) => send("c4_abandon", { code });
