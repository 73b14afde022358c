// Generated from the program's command and event tables by the build (qm_interface_files).
// Do not edit: change the declaration in C++, then run scripts/refresh-interface.
import type { Json } from "../bridge";
import type { AppMode, ArrayRow, AudioConfig, AudioInputDevice, AudioProcessList, AuthState, BackfillPathsReply, C4Document, CaptureCapabilities, CaptureMonitor, CaptureStatus, ClipAudioTracks, ClipRecord, DiscordStatus, DiskSpace, EditorProject, EntityRef, ExplorerField, FriendsSnapshot, HistoryProgress, HistoryScanReply, IngestCheckStatus, IngestCopyReply, IngestMatchReply, IngestPageState, IngestSyncStatus, LfgDocument, LiveSnapshot, LobbyReply, MatchBundle, MatchEventRecord, MatchIds, MatchStats, MicFilter, MinimapPoints, PartyReply, PlayerLoadout, QuestState, ReaderStatus, RecordingStatus, RoleEntities, SchemaSearchHit, SyscheckReport, UpdateStatus, VideoConfig, WalkReport } from "./types";

// The value kinds of the program's argument decoder. Integers must be whole
// numbers within the kind's range; 64-bit match and account ids are sent as
// decimal text, so they are "string".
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

export interface ArgDef {
  readonly key: string;
  readonly type: ArgKind;
  readonly optional: boolean;
}

export interface CommandDef {
  readonly owner: string;
  readonly typed: boolean;
  readonly args: readonly ArgDef[];
}

// Every command of the program in the table's order: the subsystem that
// owns it, whether the program declares its reply, and its arguments in
// the order the program reads them.
export const COMMANDS = {
  ad_surface_update: { owner: "Friends, quests, presence and ad surface", typed: true, args: [{ key: "slot", type: "string", optional: false }, { key: "x", type: "number", optional: false }, { key: "y", type: "number", optional: false }, { key: "w", type: "number", optional: false }, { key: "h", type: "number", optional: false }, { key: "visible", type: "boolean", optional: false }] },
  app_mode: { owner: "Command dispatcher", typed: true, args: [] },
  app_preferences_update: { owner: "Local database and settings", typed: true, args: [{ key: "changes", type: "any", optional: false }] },
  app_setting_get: { owner: "Local database and settings", typed: true, args: [{ key: "key", type: "string", optional: false }] },
  app_setting_set: { owner: "Local database and settings", typed: true, args: [{ key: "key", type: "string", optional: false }, { key: "value", type: "any", optional: false }] },
  auth_login: { owner: "Backend client, sign-in and telemetry", typed: true, args: [] },
  auth_logout: { owner: "Backend client, sign-in and telemetry", typed: true, args: [] },
  auth_status: { owner: "Backend client, sign-in and telemetry", typed: true, args: [] },
  autostart_disable: { owner: "Application shell and start-up", typed: true, args: [] },
  autostart_enable: { owner: "Application shell and start-up", typed: true, args: [] },
  autostart_status: { owner: "Application shell and start-up", typed: true, args: [] },
  backfill_match_bans: { owner: "Command dispatcher", typed: true, args: [{ key: "matchId", type: "string", optional: false }] },
  backfill_match_paths: { owner: "Command dispatcher", typed: true, args: [{ key: "matchId", type: "string", optional: false }] },
  buildlab_reload_catalog: { owner: "Command dispatcher", typed: true, args: [] },
  buildlab_surface: { owner: "Command dispatcher", typed: true, args: [{ key: "slot", type: "i32", optional: false }] },
  c4_abandon: { owner: "Party finder and mini-game", typed: true, args: [{ key: "code", type: "string", optional: false }] },
  c4_cancel_queue: { owner: "Party finder and mini-game", typed: true, args: [] },
  c4_clear_ranked_result: { owner: "Party finder and mini-game", typed: true, args: [] },
  c4_create: { owner: "Party finder and mini-game", typed: true, args: [{ key: "displayName", type: "string", optional: false }, { key: "heroId", type: "i64", optional: false }, { key: "preferredPlayer", type: "i64", optional: false }, { key: "persistent", type: "boolean", optional: false }] },
  c4_get_state: { owner: "Party finder and mini-game", typed: true, args: [] },
  c4_join: { owner: "Party finder and mini-game", typed: true, args: [{ key: "code", type: "string", optional: false }, { key: "displayName", type: "string", optional: false }, { key: "heroId", type: "i64", optional: false }] },
  c4_leave: { owner: "Party finder and mini-game", typed: true, args: [] },
  c4_make_move: { owner: "Party finder and mini-game", typed: true, args: [{ key: "column", type: "i64", optional: false }] },
  c4_queue_ranked: { owner: "Party finder and mini-game", typed: true, args: [{ key: "displayName", type: "string", optional: false }, { key: "heroId", type: "i64", optional: false }] },
  c4_refresh_active_games: { owner: "Party finder and mini-game", typed: true, args: [] },
  c4_rejoin: { owner: "Party finder and mini-game", typed: true, args: [{ key: "code", type: "string", optional: false }] },
  c4_rematch: { owner: "Party finder and mini-game", typed: true, args: [] },
  c4_request_swap: { owner: "Party finder and mini-game", typed: true, args: [] },
  c4_set_active: { owner: "Party finder and mini-game", typed: true, args: [{ key: "active", type: "boolean", optional: false }] },
  c4_update_hero: { owner: "Party finder and mini-game", typed: true, args: [{ key: "heroId", type: "i64", optional: false }] },
  cache_match_list: { owner: "Game reader service", typed: true, args: [] },
  cache_match_metadata: { owner: "Command dispatcher", typed: true, args: [{ key: "matchId", type: "string", optional: false }] },
  cache_scan_account: { owner: "Command dispatcher", typed: true, args: [] },
  cache_scan_matches: { owner: "Command dispatcher", typed: true, args: [] },
  cache_shared_objects: { owner: "Game reader service", typed: true, args: [] },
  capture_audio_config: { owner: "Capture and clip commands", typed: true, args: [] },
  capture_audio_inputs: { owner: "Capture engine", typed: true, args: [] },
  capture_audio_processes: { owner: "Capture engine", typed: true, args: [] },
  capture_capabilities: { owner: "Capture and clip commands", typed: true, args: [] },
  capture_detect_recommended: { owner: "Capture and clip commands", typed: true, args: [] },
  capture_dir: { owner: "Capture and clip commands", typed: true, args: [] },
  capture_disk_space: { owner: "Capture and clip commands", typed: true, args: [{ key: "path", type: "string", optional: true }] },
  capture_extract_clip: { owner: "Capture and clip commands", typed: true, args: [{ key: "src", type: "string", optional: false }, { key: "start", type: "number", optional: false }, { key: "dur", type: "number", optional: false }] },
  capture_list_monitors: { owner: "Capture and clip commands", typed: true, args: [] },
  capture_mic_test_start: { owner: "Capture and clip commands", typed: true, args: [{ key: "filters", type: "object[]", optional: false }] },
  capture_mic_test_stop: { owner: "Capture and clip commands", typed: true, args: [] },
  capture_mic_test_update: { owner: "Capture and clip commands", typed: true, args: [{ key: "filters", type: "object[]", optional: false }] },
  capture_open_folder: { owner: "Capture and clip commands", typed: true, args: [{ key: "kind", type: "string", optional: false }] },
  capture_pick_dir: { owner: "Capture and clip commands", typed: true, args: [] },
  capture_save_clip: { owner: "Capture and clip commands", typed: true, args: [] },
  capture_set_audio_config: { owner: "Capture and clip commands", typed: true, args: [{ key: "config", type: "object", optional: false }] },
  capture_set_dir: { owner: "Capture and clip commands", typed: true, args: [{ key: "path", type: "string", optional: false }] },
  capture_set_video_config: { owner: "Capture and clip commands", typed: true, args: [{ key: "config", type: "object", optional: false }] },
  capture_start: { owner: "Capture and clip commands", typed: true, args: [] },
  capture_start_recording: { owner: "Capture and clip commands", typed: true, args: [] },
  capture_status: { owner: "Capture and clip commands", typed: true, args: [] },
  capture_stop: { owner: "Capture and clip commands", typed: true, args: [] },
  capture_stop_recording: { owner: "Capture and clip commands", typed: true, args: [] },
  capture_video_config: { owner: "Capture and clip commands", typed: true, args: [] },
  clip_audio_tracks: { owner: "Capture and clip commands", typed: true, args: [{ key: "id", type: "i64", optional: false }] },
  clip_backfill_meta: { owner: "Capture and clip commands", typed: true, args: [] },
  clip_copy_file: { owner: "Capture and clip commands", typed: true, args: [{ key: "id", type: "i64", optional: false }] },
  clip_delete: { owner: "Capture and clip commands", typed: true, args: [{ key: "id", type: "i64", optional: false }] },
  clip_delete_bulk: { owner: "Capture and clip commands", typed: true, args: [{ key: "ids", type: "i64[]", optional: false }] },
  clip_export: { owner: "Capture and clip commands", typed: true, args: [{ key: "spec", type: "object", optional: false }] },
  clip_export_cancel: { owner: "Capture and clip commands", typed: true, args: [{ key: "jobId", type: "string", optional: false }] },
  clip_export_estimate: { owner: "Capture and clip commands", typed: true, args: [{ key: "spec", type: "object", optional: false }] },
  clip_list: { owner: "Capture and clip commands", typed: true, args: [] },
  clip_list_compact: { owner: "Capture and clip commands", typed: true, args: [{ key: "limit", type: "u32", optional: true }, { key: "afterCreatedAt", type: "i64", optional: true }, { key: "afterId", type: "i64", optional: true }] },
  clip_list_recent: { owner: "Capture and clip commands", typed: true, args: [{ key: "sinceMs", type: "i64", optional: false }, { key: "limit", type: "u32", optional: false }] },
  clip_match_events: { owner: "Capture and clip commands", typed: true, args: [{ key: "matchId", type: "string", optional: false }] },
  clip_rename: { owner: "Capture and clip commands", typed: true, args: [{ key: "id", type: "i64", optional: false }, { key: "title", type: "string", optional: true }] },
  clip_rescore: { owner: "Capture and clip commands", typed: true, args: [] },
  clip_set_pinned: { owner: "Capture and clip commands", typed: true, args: [{ key: "id", type: "i64", optional: false }, { key: "pinned", type: "boolean", optional: false }] },
  clip_show_in_folder: { owner: "Capture and clip commands", typed: true, args: [{ key: "id", type: "i64", optional: false }] },
  diagnostics_export: { owner: "Command dispatcher", typed: true, args: [] },
  discord_apply: { owner: "Friends, quests, presence and ad surface", typed: true, args: [] },
  discord_status: { owner: "Friends, quests, presence and ad surface", typed: true, args: [] },
  dump_modifiers: { owner: "Command dispatcher", typed: true, args: [] },
  dump_schema: { owner: "Command dispatcher", typed: true, args: [{ key: "class", type: "string", optional: false }] },
  dump_tracked_stats: { owner: "Command dispatcher", typed: true, args: [] },
  editor_project_load: { owner: "Capture and clip commands", typed: true, args: [] },
  editor_project_save: { owner: "Capture and clip commands", typed: true, args: [{ key: "project", type: "object", optional: false }] },
  find_classes: { owner: "Command dispatcher", typed: true, args: [{ key: "substr", type: "string", optional: false }] },
  friends_refresh: { owner: "Friends, quests, presence and ad surface", typed: true, args: [] },
  friends_set_active: { owner: "Friends, quests, presence and ad surface", typed: true, args: [{ key: "active", type: "boolean", optional: false }] },
  frontend_ready: { owner: "Command dispatcher", typed: true, args: [] },
  get_creeps: { owner: "Command dispatcher", typed: true, args: [] },
  get_friends_status: { owner: "Friends, quests, presence and ad surface", typed: true, args: [] },
  get_live: { owner: "Command dispatcher", typed: true, args: [] },
  get_lobby_details: { owner: "Command dispatcher", typed: true, args: [] },
  get_match_bundle: { owner: "Game reader service", typed: true, args: [{ key: "matchId", type: "string", optional: false }] },
  get_match_ids: { owner: "Command dispatcher", typed: true, args: [] },
  get_minimap: { owner: "Command dispatcher", typed: true, args: [] },
  get_objectives: { owner: "Command dispatcher", typed: true, args: [] },
  get_party_details: { owner: "Command dispatcher", typed: true, args: [] },
  get_player_loadout: { owner: "Command dispatcher", typed: true, args: [{ key: "slot", type: "i32", optional: false }] },
  get_status: { owner: "Command dispatcher", typed: true, args: [] },
  hero_name_map: { owner: "Command dispatcher", typed: true, args: [] },
  history_progress_get: { owner: "Command dispatcher", typed: true, args: [] },
  history_scan_ingest: { owner: "Command dispatcher", typed: true, args: [{ key: "force", type: "boolean", optional: true }] },
  history_sync_get: { owner: "Command dispatcher", typed: true, args: [] },
  hotkey_clear: { owner: "Desktop integration", typed: true, args: [{ key: "action", type: "string", optional: false }] },
  hotkey_get_all: { owner: "Desktop integration", typed: true, args: [] },
  hotkey_rebind: { owner: "Desktop integration", typed: true, args: [{ key: "action", type: "string", optional: false }, { key: "accel", type: "string", optional: false }] },
  hotkey_reset: { owner: "Desktop integration", typed: true, args: [{ key: "action", type: "string", optional: false }] },
  http_get: { owner: "Backend client, sign-in and telemetry", typed: true, args: [{ key: "url", type: "string", optional: false }] },
  http_post: { owner: "Backend client, sign-in and telemetry", typed: true, args: [{ key: "url", type: "string", optional: false }, { key: "body", type: "any", optional: true }] },
  ingest_check_all: { owner: "Command dispatcher", typed: true, args: [] },
  ingest_check_cancel: { owner: "Command dispatcher", typed: true, args: [] },
  ingest_check_get: { owner: "Command dispatcher", typed: true, args: [] },
  ingest_copy_next: { owner: "Command dispatcher", typed: true, args: [{ key: "matchId", type: "string", optional: true }, { key: "modes", type: "string[]", optional: true }] },
  ingest_copy_reset: { owner: "Command dispatcher", typed: true, args: [] },
  ingest_history_sync_backend: { owner: "Command dispatcher", typed: true, args: [] },
  ingest_mark_unavailable: { owner: "Command dispatcher", typed: true, args: [{ key: "matchId", type: "string", optional: false }] },
  ingest_match: { owner: "Command dispatcher", typed: true, args: [{ key: "matchId", type: "string", optional: false }] },
  ingest_page_active: { owner: "Command dispatcher", typed: true, args: [{ key: "open", type: "boolean", optional: false }] },
  ingest_page_state: { owner: "Command dispatcher", typed: true, args: [{ key: "page", type: "u32", optional: false }, { key: "filter", type: "string", optional: true }, { key: "modes", type: "string[]", optional: true }, { key: "selected", type: "string", optional: true }] },
  ingest_rate_limit_pause: { owner: "Command dispatcher", typed: true, args: [] },
  ingest_rate_limit_resume: { owner: "Command dispatcher", typed: true, args: [] },
  ingest_retry: { owner: "Match ingest and enrichment", typed: true, args: [{ key: "matchId", type: "string", optional: false }] },
  inspect_entity: { owner: "Command dispatcher", typed: true, args: [{ key: "class", type: "string", optional: false }, { key: "addr", type: "string", optional: false }] },
  inspect_node: { owner: "Command dispatcher", typed: true, args: [{ key: "kind", type: "string", optional: false }, { key: "typeName", type: "string", optional: false }, { key: "addr", type: "string", optional: false }, { key: "count", type: "u64", optional: false }, { key: "stride", type: "u64", optional: false }] },
  is_game_running: { owner: "Command dispatcher", typed: true, args: [] },
  lfg_accept_application: { owner: "Party finder and mini-game", typed: true, args: [{ key: "applicationId", type: "any", optional: false }] },
  lfg_add_match_id: { owner: "Party finder and mini-game", typed: true, args: [{ key: "partyId", type: "any", optional: false }, { key: "matchId", type: "any", optional: false }] },
  lfg_apply: { owner: "Party finder and mini-game", typed: true, args: [{ key: "partyId", type: "any", optional: false }, { key: "heroes", type: "any", optional: false }] },
  lfg_close_party: { owner: "Party finder and mini-game", typed: true, args: [{ key: "partyId", type: "any", optional: false }] },
  lfg_fetch_parties: { owner: "Party finder and mini-game", typed: true, args: [{ key: "filters", type: "any", optional: false }, { key: "page", type: "i64", optional: false }] },
  lfg_get_my_party: { owner: "Party finder and mini-game", typed: true, args: [] },
  lfg_get_pending_applications: { owner: "Party finder and mini-game", typed: true, args: [{ key: "partyId", type: "any", optional: false }] },
  lfg_get_state: { owner: "Party finder and mini-game", typed: true, args: [] },
  lfg_publish_party: { owner: "Party finder and mini-game", typed: true, args: [{ key: "config", type: "any", optional: false }] },
  lfg_reject_application: { owner: "Party finder and mini-game", typed: true, args: [{ key: "applicationId", type: "any", optional: false }] },
  lfg_set_active: { owner: "Party finder and mini-game", typed: true, args: [{ key: "active", type: "boolean", optional: false }] },
  lfg_update_party: { owner: "Party finder and mini-game", typed: true, args: [{ key: "partyId", type: "any", optional: false }, { key: "updates", type: "any", optional: false }] },
  list_entities: { owner: "Command dispatcher", typed: true, args: [] },
  live_detail_set: { owner: "Command dispatcher", typed: true, args: [{ key: "full", type: "boolean", optional: false }] },
  livepush_apply: { owner: "Backend client, sign-in and telemetry", typed: true, args: [] },
  log_level_get: { owner: "Diagnostics and logging", typed: true, args: [] },
  log_level_set: { owner: "Diagnostics and logging", typed: true, args: [{ key: "level", type: "string", optional: false }] },
  match_history_clear: { owner: "Match tracker and history", typed: true, args: [] },
  match_history_delete: { owner: "Match tracker and history", typed: true, args: [{ key: "matchId", type: "string", optional: false }] },
  match_history_get: { owner: "Match tracker and history", typed: true, args: [{ key: "matchId", type: "string", optional: false }] },
  match_history_get_by_status: { owner: "Match tracker and history", typed: true, args: [{ key: "status", type: "string", optional: false }] },
  match_history_get_for_player: { owner: "Match tracker and history", typed: true, args: [{ key: "accountId", type: "string", optional: false }] },
  match_history_get_pending: { owner: "Match tracker and history", typed: true, args: [] },
  match_history_get_retryable: { owner: "Match tracker and history", typed: true, args: [] },
  match_history_has: { owner: "Match tracker and history", typed: true, args: [{ key: "matchId", type: "string", optional: false }] },
  match_history_list: { owner: "Match tracker and history", typed: true, args: [{ key: "limit", type: "i64", optional: true }] },
  match_history_list_played: { owner: "Match tracker and history", typed: true, args: [{ key: "limit", type: "i64", optional: true }] },
  match_history_mark_available: { owner: "Match tracker and history", typed: true, args: [{ key: "matchId", type: "string", optional: false }, { key: "extra", type: "any", optional: true }] },
  match_history_since: { owner: "Match tracker and history", typed: true, args: [{ key: "since", type: "i64", optional: false }, { key: "until", type: "i64", optional: false }] },
  match_history_stats: { owner: "Match tracker and history", typed: true, args: [] },
  match_history_update_metadata: { owner: "Match tracker and history", typed: true, args: [{ key: "matchId", type: "string", optional: false }, { key: "clusterId", type: "any", optional: false }, { key: "metadataSalt", type: "any", optional: false }] },
  match_history_update_status: { owner: "Match tracker and history", typed: true, args: [{ key: "matchId", type: "string", optional: false }, { key: "status", type: "string", optional: false }] },
  match_history_upsert: { owner: "Match tracker and history", typed: true, args: [{ key: "record", type: "any", optional: false }] },
  media_base_url: { owner: "Capture and clip commands", typed: true, args: [] },
  monitor_names: { owner: "Capture and clip commands", typed: true, args: [] },
  open_external: { owner: "Application shell and start-up", typed: true, args: [{ key: "url", type: "string", optional: false }] },
  open_log_folder: { owner: "Application shell and start-up", typed: true, args: [] },
  ptrace_fix: { owner: "Application shell and start-up", typed: true, args: [] },
  quest_claim: { owner: "Friends, quests, presence and ad surface", typed: true, args: [{ key: "questId", type: "string", optional: false }] },
  quests_get_state: { owner: "Friends, quests, presence and ad surface", typed: true, args: [] },
  quests_refresh: { owner: "Friends, quests, presence and ad surface", typed: true, args: [] },
  quillmarsh_get: { owner: "Backend client, sign-in and telemetry", typed: true, args: [{ key: "path", type: "string", optional: false }] },
  quillmarsh_post: { owner: "Backend client, sign-in and telemetry", typed: true, args: [{ key: "path", type: "string", optional: false }, { key: "body", type: "any", optional: true }] },
  read_array: { owner: "Command dispatcher", typed: true, args: [{ key: "addr", type: "string", optional: false }, { key: "count", type: "u64", optional: false }, { key: "stride", type: "u64", optional: false }] },
  read_raw: { owner: "Command dispatcher", typed: true, args: [{ key: "addr", type: "string", optional: false }, { key: "len", type: "u64", optional: false }] },
  reconnect: { owner: "Command dispatcher", typed: true, args: [] },
  recording_fix: { owner: "Application shell and start-up", typed: true, args: [] },
  recording_status: { owner: "Command dispatcher", typed: true, args: [] },
  report_js_breadcrumb: { owner: "Backend client, sign-in and telemetry", typed: true, args: [{ key: "level", type: "string", optional: false }, { key: "message", type: "string", optional: false }] },
  report_js_error: { owner: "Backend client, sign-in and telemetry", typed: true, args: [{ key: "message", type: "string", optional: false }, { key: "module", type: "string", optional: true }, { key: "context", type: "string", optional: true }, { key: "route", type: "string", optional: true }] },
  search_schema: { owner: "Command dispatcher", typed: true, args: [{ key: "query", type: "string", optional: false }] },
  start_recording: { owner: "Command dispatcher", typed: true, args: [{ key: "fields", type: "string[]", optional: true }] },
  stop_recording: { owner: "Command dispatcher", typed: true, args: [] },
  system_check: { owner: "Application shell and start-up", typed: true, args: [] },
  update_check: { owner: "Desktop integration", typed: true, args: [] },
  update_install: { owner: "Desktop integration", typed: true, args: [{ key: "force", type: "boolean", optional: true }] },
  update_restart: { owner: "Desktop integration", typed: true, args: [] },
  update_status_get: { owner: "Desktop integration", typed: true, args: [] },
  walk_now: { owner: "Command dispatcher", typed: true, args: [] },
  weapon_stats_map: { owner: "Command dispatcher", typed: true, args: [] },
  window_close_choice: { owner: "Application shell and start-up", typed: true, args: [{ key: "exit", type: "boolean", optional: false }, { key: "remember", type: "boolean", optional: false }] },
  window_close_guard: { owner: "Application shell and start-up", typed: true, args: [{ key: "guarded", type: "boolean", optional: false }] },
  window_frame_insets: { owner: "Application shell and start-up", typed: true, args: [] },
  window_is_maximized: { owner: "Application shell and start-up", typed: true, args: [] },
} as const satisfies Record<string, CommandDef>;

export type CommandName = keyof typeof COMMANDS;

// The argument object of each command: exactly its keys, in the program's
// order, an optional one as null when it is not given.
export interface CommandArgs {
  ad_surface_update: { slot: string; x: number; y: number; w: number; h: number; visible: boolean };
  app_mode: Record<string, never>;
  app_preferences_update: { changes: Json };
  app_setting_get: { key: string };
  app_setting_set: { key: string; value: Json };
  auth_login: Record<string, never>;
  auth_logout: Record<string, never>;
  auth_status: Record<string, never>;
  autostart_disable: Record<string, never>;
  autostart_enable: Record<string, never>;
  autostart_status: Record<string, never>;
  backfill_match_bans: { matchId: string };
  backfill_match_paths: { matchId: string };
  buildlab_reload_catalog: Record<string, never>;
  buildlab_surface: { slot: number };
  c4_abandon: { code: string };
  c4_cancel_queue: Record<string, never>;
  c4_clear_ranked_result: Record<string, never>;
  c4_create: { displayName: string; heroId: number; preferredPlayer: number; persistent: boolean };
  c4_get_state: Record<string, never>;
  c4_join: { code: string; displayName: string; heroId: number };
  c4_leave: Record<string, never>;
  c4_make_move: { column: number };
  c4_queue_ranked: { displayName: string; heroId: number };
  c4_refresh_active_games: Record<string, never>;
  c4_rejoin: { code: string };
  c4_rematch: Record<string, never>;
  c4_request_swap: Record<string, never>;
  c4_set_active: { active: boolean };
  c4_update_hero: { heroId: number };
  cache_match_list: Record<string, never>;
  cache_match_metadata: { matchId: string };
  cache_scan_account: Record<string, never>;
  cache_scan_matches: Record<string, never>;
  cache_shared_objects: Record<string, never>;
  capture_audio_config: Record<string, never>;
  capture_audio_inputs: Record<string, never>;
  capture_audio_processes: Record<string, never>;
  capture_capabilities: Record<string, never>;
  capture_detect_recommended: Record<string, never>;
  capture_dir: Record<string, never>;
  capture_disk_space: { path: string | null };
  capture_extract_clip: { src: string; start: number; dur: number };
  capture_list_monitors: Record<string, never>;
  capture_mic_test_start: { filters: MicFilter[] };
  capture_mic_test_stop: Record<string, never>;
  capture_mic_test_update: { filters: MicFilter[] };
  capture_open_folder: { kind: string };
  capture_pick_dir: Record<string, never>;
  capture_save_clip: Record<string, never>;
  capture_set_audio_config: { config: AudioConfig };
  capture_set_dir: { path: string };
  capture_set_video_config: { config: VideoConfig };
  capture_start: Record<string, never>;
  capture_start_recording: Record<string, never>;
  capture_status: Record<string, never>;
  capture_stop: Record<string, never>;
  capture_stop_recording: Record<string, never>;
  capture_video_config: Record<string, never>;
  clip_audio_tracks: { id: number };
  clip_backfill_meta: Record<string, never>;
  clip_copy_file: { id: number };
  clip_delete: { id: number };
  clip_delete_bulk: { ids: number[] };
  clip_export: { spec: Record<string, unknown> };
  clip_export_cancel: { jobId: string };
  clip_export_estimate: { spec: Record<string, unknown> };
  clip_list: Record<string, never>;
  clip_list_compact: { limit: number | null; afterCreatedAt: number | null; afterId: number | null };
  clip_list_recent: { sinceMs: number; limit: number };
  clip_match_events: { matchId: string };
  clip_rename: { id: number; title: string | null };
  clip_rescore: Record<string, never>;
  clip_set_pinned: { id: number; pinned: boolean };
  clip_show_in_folder: { id: number };
  diagnostics_export: Record<string, never>;
  discord_apply: Record<string, never>;
  discord_status: Record<string, never>;
  dump_modifiers: Record<string, never>;
  dump_schema: { class: string };
  dump_tracked_stats: Record<string, never>;
  editor_project_load: Record<string, never>;
  editor_project_save: { project: EditorProject };
  find_classes: { substr: string };
  friends_refresh: Record<string, never>;
  friends_set_active: { active: boolean };
  frontend_ready: Record<string, never>;
  get_creeps: Record<string, never>;
  get_friends_status: Record<string, never>;
  get_live: Record<string, never>;
  get_lobby_details: Record<string, never>;
  get_match_bundle: { matchId: string };
  get_match_ids: Record<string, never>;
  get_minimap: Record<string, never>;
  get_objectives: Record<string, never>;
  get_party_details: Record<string, never>;
  get_player_loadout: { slot: number };
  get_status: Record<string, never>;
  hero_name_map: Record<string, never>;
  history_progress_get: Record<string, never>;
  history_scan_ingest: { force: boolean | null };
  history_sync_get: Record<string, never>;
  hotkey_clear: { action: string };
  hotkey_get_all: Record<string, never>;
  hotkey_rebind: { action: string; accel: string };
  hotkey_reset: { action: string };
  http_get: { url: string };
  http_post: { url: string; body: Json | null };
  ingest_check_all: Record<string, never>;
  ingest_check_cancel: Record<string, never>;
  ingest_check_get: Record<string, never>;
  ingest_copy_next: { matchId: string | null; modes: string[] | null };
  ingest_copy_reset: Record<string, never>;
  ingest_history_sync_backend: Record<string, never>;
  ingest_mark_unavailable: { matchId: string };
  ingest_match: { matchId: string };
  ingest_page_active: { open: boolean };
  ingest_page_state: { page: number; filter: string | null; modes: string[] | null; selected: string | null };
  ingest_rate_limit_pause: Record<string, never>;
  ingest_rate_limit_resume: Record<string, never>;
  ingest_retry: { matchId: string };
  inspect_entity: { class: string; addr: string };
  inspect_node: { kind: string; typeName: string; addr: string; count: number; stride: number };
  is_game_running: Record<string, never>;
  lfg_accept_application: { applicationId: Json };
  lfg_add_match_id: { partyId: Json; matchId: Json };
  lfg_apply: { partyId: Json; heroes: Json };
  lfg_close_party: { partyId: Json };
  lfg_fetch_parties: { filters: Json; page: number };
  lfg_get_my_party: Record<string, never>;
  lfg_get_pending_applications: { partyId: Json };
  lfg_get_state: Record<string, never>;
  lfg_publish_party: { config: Json };
  lfg_reject_application: { applicationId: Json };
  lfg_set_active: { active: boolean };
  lfg_update_party: { partyId: Json; updates: Json };
  list_entities: Record<string, never>;
  live_detail_set: { full: boolean };
  livepush_apply: Record<string, never>;
  log_level_get: Record<string, never>;
  log_level_set: { level: string };
  match_history_clear: Record<string, never>;
  match_history_delete: { matchId: string };
  match_history_get: { matchId: string };
  match_history_get_by_status: { status: string };
  match_history_get_for_player: { accountId: string };
  match_history_get_pending: Record<string, never>;
  match_history_get_retryable: Record<string, never>;
  match_history_has: { matchId: string };
  match_history_list: { limit: number | null };
  match_history_list_played: { limit: number | null };
  match_history_mark_available: { matchId: string; extra: Json | null };
  match_history_since: { since: number; until: number };
  match_history_stats: Record<string, never>;
  match_history_update_metadata: { matchId: string; clusterId: Json; metadataSalt: Json };
  match_history_update_status: { matchId: string; status: string };
  match_history_upsert: { record: Json };
  media_base_url: Record<string, never>;
  monitor_names: Record<string, never>;
  open_external: { url: string };
  open_log_folder: Record<string, never>;
  ptrace_fix: Record<string, never>;
  quest_claim: { questId: string };
  quests_get_state: Record<string, never>;
  quests_refresh: Record<string, never>;
  quillmarsh_get: { path: string };
  quillmarsh_post: { path: string; body: Json | null };
  read_array: { addr: string; count: number; stride: number };
  read_raw: { addr: string; len: number };
  reconnect: Record<string, never>;
  recording_fix: Record<string, never>;
  recording_status: Record<string, never>;
  report_js_breadcrumb: { level: string; message: string };
  report_js_error: { message: string; module: string | null; context: string | null; route: string | null };
  search_schema: { query: string };
  start_recording: { fields: string[] | null };
  stop_recording: Record<string, never>;
  system_check: Record<string, never>;
  update_check: Record<string, never>;
  update_install: { force: boolean | null };
  update_restart: Record<string, never>;
  update_status_get: Record<string, never>;
  walk_now: Record<string, never>;
  weapon_stats_map: Record<string, never>;
  window_close_choice: { exit: boolean; remember: boolean };
  window_close_guard: { guarded: boolean };
  window_frame_insets: Record<string, never>;
  window_is_maximized: Record<string, never>;
}

// What each command answers as the program declares it; Json where its
// body does not declare a reply yet.
export interface GeneratedReplies {
  ad_surface_update: null;
  app_mode: AppMode;
  app_preferences_update: Json;
  app_setting_get: Json;
  app_setting_set: null;
  auth_login: string;
  auth_logout: null;
  auth_status: AuthState;
  autostart_disable: null;
  autostart_enable: null;
  autostart_status: boolean;
  backfill_match_bans: Json;
  backfill_match_paths: BackfillPathsReply;
  buildlab_reload_catalog: null;
  buildlab_surface: Json;
  c4_abandon: null;
  c4_cancel_queue: null;
  c4_clear_ranked_result: null;
  c4_create: null;
  c4_get_state: C4Document;
  c4_join: null;
  c4_leave: null;
  c4_make_move: null;
  c4_queue_ranked: null;
  c4_refresh_active_games: null;
  c4_rejoin: null;
  c4_rematch: null;
  c4_request_swap: null;
  c4_set_active: null;
  c4_update_hero: null;
  cache_match_list: Json;
  cache_match_metadata: Json;
  cache_scan_account: Json;
  cache_scan_matches: Json;
  cache_shared_objects: Json;
  capture_audio_config: AudioConfig;
  capture_audio_inputs: AudioInputDevice[];
  capture_audio_processes: AudioProcessList;
  capture_capabilities: CaptureCapabilities;
  capture_detect_recommended: VideoConfig;
  capture_dir: string;
  capture_disk_space: DiskSpace;
  capture_extract_clip: string;
  capture_list_monitors: CaptureMonitor[];
  capture_mic_test_start: null;
  capture_mic_test_stop: null;
  capture_mic_test_update: null;
  capture_open_folder: null;
  capture_pick_dir: string | null;
  capture_save_clip: null;
  capture_set_audio_config: null;
  capture_set_dir: string;
  capture_set_video_config: null;
  capture_start: CaptureStatus;
  capture_start_recording: string;
  capture_status: CaptureStatus;
  capture_stop: CaptureStatus;
  capture_stop_recording: string;
  capture_video_config: VideoConfig;
  clip_audio_tracks: ClipAudioTracks;
  clip_backfill_meta: number;
  clip_copy_file: null;
  clip_delete: null;
  clip_delete_bulk: number;
  clip_export: Json;
  clip_export_cancel: null;
  clip_export_estimate: Json;
  clip_list: ClipRecord[];
  clip_list_compact: Json;
  clip_list_recent: ClipRecord[];
  clip_match_events: MatchEventRecord[];
  clip_rename: null;
  clip_rescore: number;
  clip_set_pinned: null;
  clip_show_in_folder: null;
  diagnostics_export: string;
  discord_apply: null;
  discord_status: DiscordStatus;
  dump_modifiers: string;
  dump_schema: Json[][];
  dump_tracked_stats: string;
  editor_project_load: EditorProject | null;
  editor_project_save: null;
  find_classes: string[];
  friends_refresh: null;
  friends_set_active: null;
  frontend_ready: null;
  get_creeps: RoleEntities;
  get_friends_status: FriendsSnapshot;
  get_live: LiveSnapshot;
  get_lobby_details: LobbyReply;
  get_match_bundle: MatchBundle | null;
  get_match_ids: MatchIds;
  get_minimap: MinimapPoints;
  get_objectives: RoleEntities;
  get_party_details: PartyReply;
  get_player_loadout: PlayerLoadout;
  get_status: ReaderStatus;
  hero_name_map: Json;
  history_progress_get: HistoryProgress;
  history_scan_ingest: HistoryScanReply;
  history_sync_get: IngestSyncStatus;
  hotkey_clear: null;
  hotkey_get_all: Record<string, string>;
  hotkey_rebind: null;
  hotkey_reset: null;
  http_get: string;
  http_post: string;
  ingest_check_all: IngestCheckStatus;
  ingest_check_cancel: boolean;
  ingest_check_get: IngestCheckStatus;
  ingest_copy_next: IngestCopyReply;
  ingest_copy_reset: boolean;
  ingest_history_sync_backend: boolean;
  ingest_mark_unavailable: boolean;
  ingest_match: IngestMatchReply;
  ingest_page_active: null;
  ingest_page_state: IngestPageState;
  ingest_rate_limit_pause: boolean;
  ingest_rate_limit_resume: boolean;
  ingest_retry: IngestMatchReply;
  inspect_entity: ExplorerField[];
  inspect_node: ExplorerField[];
  is_game_running: boolean;
  lfg_accept_application: null;
  lfg_add_match_id: null;
  lfg_apply: null;
  lfg_close_party: null;
  lfg_fetch_parties: null;
  lfg_get_my_party: null;
  lfg_get_pending_applications: null;
  lfg_get_state: LfgDocument;
  lfg_publish_party: null;
  lfg_reject_application: null;
  lfg_set_active: null;
  lfg_update_party: null;
  list_entities: EntityRef[];
  live_detail_set: null;
  livepush_apply: null;
  log_level_get: string;
  log_level_set: string;
  match_history_clear: null;
  match_history_delete: boolean;
  match_history_get: Json;
  match_history_get_by_status: Json;
  match_history_get_for_player: Json;
  match_history_get_pending: Json;
  match_history_get_retryable: Json;
  match_history_has: boolean;
  match_history_list: Json;
  match_history_list_played: Json;
  match_history_mark_available: boolean;
  match_history_since: Json;
  match_history_stats: MatchStats;
  match_history_update_metadata: boolean;
  match_history_update_status: boolean;
  match_history_upsert: boolean;
  media_base_url: string | null;
  monitor_names: Record<string, string>;
  open_external: null;
  open_log_folder: null;
  ptrace_fix: SyscheckReport;
  quest_claim: QuestState;
  quests_get_state: QuestState;
  quests_refresh: QuestState;
  quillmarsh_get: string;
  quillmarsh_post: string;
  read_array: ArrayRow[];
  read_raw: string;
  reconnect: ReaderStatus;
  recording_fix: SyscheckReport;
  recording_status: RecordingStatus;
  report_js_breadcrumb: null;
  report_js_error: null;
  search_schema: SchemaSearchHit[];
  start_recording: string;
  stop_recording: RecordingStatus;
  system_check: SyscheckReport;
  update_check: null;
  update_install: null;
  update_restart: null;
  update_status_get: UpdateStatus;
  walk_now: WalkReport;
  weapon_stats_map: Json;
  window_close_choice: null;
  window_close_guard: null;
  window_frame_insets: number[];
  window_is_maximized: boolean;
}

// The commands whose reply the program declares.
export type TypedCommandName =
  | "ad_surface_update"
  | "app_mode"
  | "app_setting_set"
  | "auth_login"
  | "auth_logout"
  | "auth_status"
  | "autostart_disable"
  | "autostart_enable"
  | "autostart_status"
  | "backfill_match_paths"
  | "buildlab_reload_catalog"
  | "c4_abandon"
  | "c4_cancel_queue"
  | "c4_clear_ranked_result"
  | "c4_create"
  | "c4_get_state"
  | "c4_join"
  | "c4_leave"
  | "c4_make_move"
  | "c4_queue_ranked"
  | "c4_refresh_active_games"
  | "c4_rejoin"
  | "c4_rematch"
  | "c4_request_swap"
  | "c4_set_active"
  | "c4_update_hero"
  | "capture_audio_config"
  | "capture_audio_inputs"
  | "capture_audio_processes"
  | "capture_capabilities"
  | "capture_detect_recommended"
  | "capture_dir"
  | "capture_disk_space"
  | "capture_extract_clip"
  | "capture_list_monitors"
  | "capture_mic_test_start"
  | "capture_mic_test_stop"
  | "capture_mic_test_update"
  | "capture_open_folder"
  | "capture_pick_dir"
  | "capture_save_clip"
  | "capture_set_audio_config"
  | "capture_set_dir"
  | "capture_set_video_config"
  | "capture_start"
  | "capture_start_recording"
  | "capture_status"
  | "capture_stop"
  | "capture_stop_recording"
  | "capture_video_config"
  | "clip_audio_tracks"
  | "clip_backfill_meta"
  | "clip_copy_file"
  | "clip_delete"
  | "clip_delete_bulk"
  | "clip_export_cancel"
  | "clip_list"
  | "clip_list_recent"
  | "clip_match_events"
  | "clip_rename"
  | "clip_rescore"
  | "clip_set_pinned"
  | "clip_show_in_folder"
  | "diagnostics_export"
  | "discord_apply"
  | "discord_status"
  | "dump_modifiers"
  | "dump_schema"
  | "dump_tracked_stats"
  | "editor_project_load"
  | "editor_project_save"
  | "find_classes"
  | "friends_refresh"
  | "friends_set_active"
  | "frontend_ready"
  | "get_creeps"
  | "get_friends_status"
  | "get_live"
  | "get_lobby_details"
  | "get_match_bundle"
  | "get_match_ids"
  | "get_minimap"
  | "get_objectives"
  | "get_party_details"
  | "get_player_loadout"
  | "get_status"
  | "history_progress_get"
  | "history_scan_ingest"
  | "history_sync_get"
  | "hotkey_clear"
  | "hotkey_get_all"
  | "hotkey_rebind"
  | "hotkey_reset"
  | "http_get"
  | "http_post"
  | "ingest_check_all"
  | "ingest_check_cancel"
  | "ingest_check_get"
  | "ingest_copy_next"
  | "ingest_copy_reset"
  | "ingest_history_sync_backend"
  | "ingest_mark_unavailable"
  | "ingest_match"
  | "ingest_page_active"
  | "ingest_page_state"
  | "ingest_rate_limit_pause"
  | "ingest_rate_limit_resume"
  | "ingest_retry"
  | "inspect_entity"
  | "inspect_node"
  | "is_game_running"
  | "lfg_accept_application"
  | "lfg_add_match_id"
  | "lfg_apply"
  | "lfg_close_party"
  | "lfg_fetch_parties"
  | "lfg_get_my_party"
  | "lfg_get_pending_applications"
  | "lfg_get_state"
  | "lfg_publish_party"
  | "lfg_reject_application"
  | "lfg_set_active"
  | "lfg_update_party"
  | "list_entities"
  | "live_detail_set"
  | "livepush_apply"
  | "log_level_get"
  | "log_level_set"
  | "match_history_clear"
  | "match_history_delete"
  | "match_history_has"
  | "match_history_mark_available"
  | "match_history_stats"
  | "match_history_update_metadata"
  | "match_history_update_status"
  | "match_history_upsert"
  | "media_base_url"
  | "monitor_names"
  | "open_external"
  | "open_log_folder"
  | "ptrace_fix"
  | "quest_claim"
  | "quests_get_state"
  | "quests_refresh"
  | "quillmarsh_get"
  | "quillmarsh_post"
  | "read_array"
  | "read_raw"
  | "reconnect"
  | "recording_fix"
  | "recording_status"
  | "report_js_breadcrumb"
  | "report_js_error"
  | "search_schema"
  | "start_recording"
  | "stop_recording"
  | "system_check"
  | "update_check"
  | "update_install"
  | "update_restart"
  | "update_status_get"
  | "walk_now"
  | "window_close_choice"
  | "window_close_guard"
  | "window_frame_insets"
  | "window_is_maximized";
