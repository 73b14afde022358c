// One wrapper per program command. Each takes the command's values as
// ordinary parameters, sends them under the command's fixed camelCase keys
// and hands back the reply (or the rejection text) unchanged. Optional values
// travel as null rather than being left out, and defaults are sent
// explicitly, so the program always sees the same argument shape.
import { invoke, type Json } from "./bridge";

// 64-bit identifiers (match ids, Steam ids) travel as decimal text.
export type Id = string;
// Memory addresses of the developer console: hex text or a number.
export type Address = string | number;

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

// ---- interface entry, error reporting ------------------------------------
export const appMode = () => invoke<AppMode>("app_mode");
export const frontendReady = () => invoke<null>("frontend_ready");
export const reportJsBreadcrumb = (level: BreadcrumbLevel | string, message: string) =>
  invoke<null>("report_js_breadcrumb", { level, message });

// The route is the page location's hash, or its path when there is none.
function currentRoute(): string {
  if (typeof window === "undefined") return "";
  return window.location.hash || window.location.pathname;
}

export const reportJsError = (message: string, module: string | null, context: Json) =>
  invoke<null>("report_js_error", { message, module, context, route: currentRoute() });

// ---- shell and start-up ---------------------------------------------------
export const openExternal = (url: string) => invoke<null>("open_external", { url });
export const openLogFolder = () => invoke<null>("open_log_folder");
export const windowIsMaximized = () => invoke<boolean>("window_is_maximized");
export const windowCloseChoice = (exit: boolean, remember: boolean) =>
  invoke<null>("window_close_choice", { exit, remember });
export const windowCloseGuard = (guarded: boolean) => invoke<null>("window_close_guard", { guarded });
export const windowFrameInsets = async (): Promise<FrameInsets> => {
  const [left, top, right, bottom] = await invoke<number[]>("window_frame_insets");
  return { left, top, right, bottom };
};
export const monitorNames = () => invoke<Json>("monitor_names");
export const systemCheck = () => invoke<SyscheckReport>("system_check");
export const mediaBaseUrl = () => invoke<string | null>("media_base_url");
export const autostartStatus = () => invoke<boolean>("autostart_status");
export const autostartEnable = () => invoke<null>("autostart_enable");
export const autostartDisable = () => invoke<null>("autostart_disable");
export const diagnosticsExport = () => invoke<Json>("diagnostics_export");

// ---- settings -------------------------------------------------------------
export const appSettingGet = <T = Json>(key: string) => invoke<T | null>("app_setting_get", { key });
export const appSettingSet = (key: string, value: Json) => invoke<null>("app_setting_set", { key, value });
export const readPreferences = <T = Json>() => appSettingGet<T>("preferences");
export const writePreferences = (document: Json) => appSettingSet("preferences", document);

// ---- sign-in and backend --------------------------------------------------
export const authStatus = () => invoke<AuthState>("auth_status");
export const authLogin = () => invoke<string>("auth_login");
export const authLogout = () => invoke<null>("auth_logout");
export const quillmarshGet = (path: string) => invoke<string>("quillmarsh_get", { path });
export const quillmarshPost = (path: string, body?: Json) =>
  invoke<string>("quillmarsh_post", { path, body: body ?? null });
export const httpGet = (url: string) => invoke<string>("http_get", { url });
export const httpPost = (url: string, body?: Json) => invoke<string>("http_post", { url, body: body ?? null });
export const livepushApply = () => invoke<null>("livepush_apply");

// ---- updates and desktop integration --------------------------------------
export const updateStatusGet = () => invoke<UpdateStatus>("update_status_get");
export const updateCheck = () => invoke<null>("update_check");
export const updateInstall = (force?: unknown) => invoke<null>("update_install", { force: Boolean(force) });
export const hotkeyGetAll = () => invoke<Record<string, string>>("hotkey_get_all");
export const hotkeyRebind = (action: string, accel: string) => invoke<Json>("hotkey_rebind", { action, accel });
export const hotkeyReset = (action: string) => invoke<Json>("hotkey_reset", { action });
export const hotkeyClear = (action: string) => invoke<Json>("hotkey_clear", { action });
export const discordApply = () => invoke<Json>("discord_apply");
export const discordStatus = () => invoke<Json>("discord_status");

// ---- game reader, live state ----------------------------------------------
export const getStatus = () => invoke<Json>("get_status");
export const getLive = () => invoke<Json>("get_live");
export const isGameRunning = () => invoke<boolean>("is_game_running");
export const reconnect = () => invoke<Json>("reconnect");
export const walkNow = () => invoke<Json>("walk_now");
export const liveDetailSet = (full: boolean) => invoke<Json>("live_detail_set", { full });
export const getLobbyDetails = () => invoke<Json>("get_lobby_details");
export const getPartyDetails = () => invoke<Json>("get_party_details");
export const getPlayerLoadout = (slot: number) => invoke<Json>("get_player_loadout", { slot });
export const weaponStatsMap = () => invoke<Json>("weapon_stats_map");
export const getObjectives = () => invoke<Json>("get_objectives");
export const getCreeps = () => invoke<Json>("get_creeps");
export const getMinimap = () => invoke<Json>("get_minimap");
export const getMatchIds = () => invoke<Json>("get_match_ids");
export const getMatchBundle = (matchId: Id) => invoke<Json>("get_match_bundle", { matchId });
export const heroNameMap = () => invoke<Json>("hero_name_map");

// ---- developer console: memory and schema ---------------------------------
export const listEntities = () => invoke<Json>("list_entities");
export const inspectEntity = (cls: string, addr: Address) => invoke<Json>("inspect_entity", { class: cls, addr });
export const inspectNode = (kind: string, typeName: string, addr: Address, count = 0, stride = 0) =>
  invoke<Json>("inspect_node", { kind, typeName, addr, count, stride });
export const readArray = (addr: Address, count: number, stride: number) =>
  invoke<Json>("read_array", { addr, count, stride });
export const readRaw = (addr: Address, len: number) => invoke<Json>("read_raw", { addr, len });
export const searchSchema = (query: string) => invoke<Json>("search_schema", { query });
export const dumpSchema = (cls: string) => invoke<Json>("dump_schema", { class: cls });
export const findClasses = (substr: string) => invoke<Json>("find_classes", { substr });
export const dumpModifiers = () => invoke<Json>("dump_modifiers");
export const dumpTrackedStats = () => invoke<Json>("dump_tracked_stats");
export const startRecording = (fields: Json) => invoke<Json>("start_recording", { fields });
export const stopRecording = () => invoke<Json>("stop_recording");
export const recordingStatus = () => invoke<Json>("recording_status");

// ---- developer console: caches --------------------------------------------
export const cacheMatchList = () => invoke<Json>("cache_match_list");
export const cacheMatchMetadata = (matchId: Id) => invoke<Json>("cache_match_metadata", { matchId });
export const cacheScanAccount = () => invoke<Json>("cache_scan_account");
export const cacheScanMatches = () => invoke<Json>("cache_scan_matches");
export const cacheSharedObjects = () => invoke<Json>("cache_shared_objects");
export const backfillMatchBans = (matchId: Id) => invoke<Json>("backfill_match_bans", { matchId });
export const backfillMatchPaths = (matchId: Id) => invoke<Json>("backfill_match_paths", { matchId });

// ---- match history ----------------------------------------------------------
export const matchHistoryList = (limit = 100) => invoke<Json>("match_history_list", { limit });
export const matchHistoryListPlayed = (limit = 100) => invoke<Json>("match_history_list_played", { limit });
export const matchHistoryGet = (matchId: Id) => invoke<Json>("match_history_get", { matchId });
export const matchHistoryDelete = (matchId: Id) => invoke<Json>("match_history_delete", { matchId });
export const matchHistoryStats = () => invoke<Json>("match_history_stats");
export const historyScanIngest = (force = false) => invoke<Json>("history_scan_ingest", { force });

// ---- match ingestion ------------------------------------------------------
export const ingestMatch = (matchId: Id) => invoke<Json>("ingest_match", { matchId });
export const ingestPageActive = (open: boolean) => invoke<Json>("ingest_page_active", { open });
export const ingestPageState = (page: number, filter?: Json, modes?: Json, selected?: Json) =>
  invoke<Json>("ingest_page_state", { page, filter: filter ?? null, modes: modes ?? null, selected: selected ?? null });
export const ingestHistorySyncBackend = () => invoke<Json>("ingest_history_sync_backend");
export const ingestCheckAll = () => invoke<Json>("ingest_check_all");
export const ingestCheckCancel = () => invoke<Json>("ingest_check_cancel");
export const ingestCheckGet = () => invoke<Json>("ingest_check_get");
export const ingestCopyNext = (matchId?: Id | null, modes?: Json) =>
  invoke<Json>("ingest_copy_next", { matchId: matchId ?? null, modes: modes ?? null });
export const ingestCopyReset = () => invoke<Json>("ingest_copy_reset");
export const ingestMarkUnavailable = (matchId: Id) => invoke<Json>("ingest_mark_unavailable", { matchId });
export const ingestRateLimitPause = () => invoke<Json>("ingest_rate_limit_pause");
export const ingestRateLimitResume = () => invoke<Json>("ingest_rate_limit_resume");
export const ingestRetry = (matchId: Id) => invoke<Json>("ingest_retry", { matchId });

// ---- capture ------------------------------------------------------------
export const captureStart = () => invoke<Json>("capture_start");
export const captureStop = () => invoke<Json>("capture_stop");
export const captureStatus = () => invoke<Json>("capture_status");
export const captureSaveClip = () => invoke<Json>("capture_save_clip");
export const captureStartRecording = () => invoke<Json>("capture_start_recording");
export const captureStopRecording = () => invoke<Json>("capture_stop_recording");
export const captureExtractClip = (src: string, start: number, dur: number) =>
  invoke<Json>("capture_extract_clip", { src, start, dur });
export const captureCapabilities = () => invoke<Json>("capture_capabilities");
export const captureDetectRecommended = () => invoke<Json>("capture_detect_recommended");
export const captureListMonitors = () => invoke<Json>("capture_list_monitors");
export const captureVideoConfig = () => invoke<Json>("capture_video_config");
export const captureSetVideoConfig = (config: Json) => invoke<Json>("capture_set_video_config", { config });
export const captureAudioConfig = () => invoke<Json>("capture_audio_config");
export const captureSetAudioConfig = (config: Json) => invoke<Json>("capture_set_audio_config", { config });
export const captureAudioInputs = () => invoke<Json>("capture_audio_inputs");
export const captureAudioProcesses = () => invoke<Json>("capture_audio_processes");
export const captureMicTestStart = (filters: Json) => invoke<Json>("capture_mic_test_start", { filters });
export const captureMicTestUpdate = (filters: Json) => invoke<Json>("capture_mic_test_update", { filters });
export const captureMicTestStop = () => invoke<Json>("capture_mic_test_stop");
export const captureDir = () => invoke<Json>("capture_dir");
export const captureDiskSpace = (path?: string | null) => invoke<Json>("capture_disk_space", { path: path ?? null });
export const capturePickDir = () => invoke<Json>("capture_pick_dir");
export const captureSetDir = (path: string) => invoke<Json>("capture_set_dir", { path });
export const captureOpenFolder = (kind: string) => invoke<Json>("capture_open_folder", { kind });

// ---- clips, editor, export ------------------------------------------------
export const clipList = () => invoke<Json>("clip_list");
export const clipListRecent = (sinceMs: number, limit: number) => invoke<Json>("clip_list_recent", { sinceMs, limit });
export const clipDelete = (id: Id) => invoke<Json>("clip_delete", { id });
export const clipDeleteBulk = (ids: Id[]) => invoke<Json>("clip_delete_bulk", { ids });
export const clipRename = (id: Id, title?: string | null) => invoke<Json>("clip_rename", { id, title: title ?? null });
export const clipSetPinned = (id: Id, pinned: boolean) => invoke<Json>("clip_set_pinned", { id, pinned });
export const clipCopyFile = (id: Id) => invoke<Json>("clip_copy_file", { id });
export const clipShowInFolder = (id: Id) => invoke<Json>("clip_show_in_folder", { id });
export const clipMatchEvents = (matchId: Id) => invoke<Json>("clip_match_events", { matchId });
export const clipAudioTracks = (id: Id) => invoke<Json>("clip_audio_tracks", { id });
export const clipBackfillMeta = () => invoke<Json>("clip_backfill_meta");
export const clipRescore = () => invoke<Json>("clip_rescore");
export const clipExport = (spec: Json) => invoke<Json>("clip_export", { spec });
export const clipExportCancel = (jobId: Id) => invoke<Json>("clip_export_cancel", { jobId });
export const clipExportEstimate = (spec: Json) => invoke<Json>("clip_export_estimate", { spec });
export const editorProjectLoad = () => invoke<Json>("editor_project_load");
export const editorProjectSave = (project: Json) => invoke<Json>("editor_project_save", { project });

// ---- build lab and catalogue ----------------------------------------------
export const buildlabSurface = (slot = -1) => invoke<Json>("buildlab_surface", { slot });
export const buildlabReloadCatalog = () => invoke<Json>("buildlab_reload_catalog");

// ---- quests and friends ---------------------------------------------------
export const questsGetState = () => invoke<Json>("quests_get_state");
export const questsRefresh = () => invoke<Json>("quests_refresh");
export const questClaim = (questId: Id) => invoke<Json>("quest_claim", { questId });
export const friendsSetActive = (active: boolean) => invoke<Json>("friends_set_active", { active });
export const getFriendsStatus = () => invoke<Json>("get_friends_status");
export const friendsRefresh = () => invoke<Json>("friends_refresh");

// ---- party finder -----------------------------------------------------------
export const lfgGetState = () => invoke<Json>("lfg_get_state");
export const lfgSetActive = (active: boolean) => invoke<Json>("lfg_set_active", { active });
export const lfgPublishParty = (config: Json) => invoke<Json>("lfg_publish_party", { config });
export const lfgUpdateParty = (partyId: Id, updates: Json) => invoke<Json>("lfg_update_party", { partyId, updates });
export const lfgCloseParty = (partyId: Id) => invoke<Json>("lfg_close_party", { partyId });
export const lfgApply = (partyId: Id, heroes: Json) => invoke<Json>("lfg_apply", { partyId, heroes });
export const lfgAcceptApplication = (applicationId: Id) => invoke<Json>("lfg_accept_application", { applicationId });
export const lfgRejectApplication = (applicationId: Id) => invoke<Json>("lfg_reject_application", { applicationId });
export const lfgFetchParties = (filters: Json, page = 0) => invoke<Json>("lfg_fetch_parties", { filters, page });
export const lfgGetMyParty = () => invoke<Json>("lfg_get_my_party");
export const lfgGetPendingApplications = (partyId: Id) => invoke<Json>("lfg_get_pending_applications", { partyId });

// ---- four-in-a-row ----------------------------------------------------------
export const c4GetState = () => invoke<Json>("c4_get_state");
export const c4SetActive = (active: boolean) => invoke<Json>("c4_set_active", { active });
export const c4Create = (displayName: string, heroId: number | null, preferredPlayer: Json, persistent: boolean) =>
  invoke<Json>("c4_create", { displayName, heroId, preferredPlayer, persistent });
export const c4Join = (code: string, displayName: string, heroId: number | null) =>
  invoke<Json>("c4_join", { code, displayName, heroId });
export const c4MakeMove = (column: number) => invoke<Json>("c4_make_move", { column });
export const c4UpdateHero = (heroId: number | null) => invoke<Json>("c4_update_hero", { heroId });
export const c4RequestSwap = () => invoke<Json>("c4_request_swap");
export const c4Rematch = () => invoke<Json>("c4_rematch");
export const c4Leave = () => invoke<Json>("c4_leave");
export const c4QueueRanked = (displayName: string, heroId: number | null) =>
  invoke<Json>("c4_queue_ranked", { displayName, heroId });
export const c4CancelQueue = () => invoke<Json>("c4_cancel_queue");
export const c4ClearRankedResult = () => invoke<Json>("c4_clear_ranked_result");
export const c4RefreshActiveGames = () => invoke<Json>("c4_refresh_active_games");
export const c4Rejoin = (code: string) => invoke<Json>("c4_rejoin", { code });
export const c4Abandon = (code: string) => invoke<Json>("c4_abandon", { code });
