// What the commands answer whose bodies do not declare a reply record yet, as
// the interface reads them. A command the program types takes its reply
// type from the generated command map instead, and its line here must go
// (generated/wrappers.ts does not compile while it stays). A command missing
// here answers Json.
import type { MonitorNames, SyscheckReport, UpdateStatus } from "./commands";
import type { AudioConfig, AudioInputDevice, AudioProcessList, CaptureCapabilities, CaptureMonitor, CaptureStatus, DiskSpace, LiveSnapshot, MatchRecord, Preferences, QuestState, VideoConfig } from "./types";
import type { C4Document } from "./types/c4";
import type { ClipColumns } from "./types/clips";
import type { AccountCache, BackfillBansReply, BuildLabSurfaceReply, CachedMatch, WalkReport } from "./types/console";
import type { LfgDocument } from "./types/lfg";

export interface UntypedReplies {
  app_preferences_update: Partial<Preferences> | null;
  clip_list_compact: ClipColumns;
  system_check: SyscheckReport;
  cache_match_list: CachedMatch[] | null;
  cache_shared_objects: AccountCache | null;
  match_history_get: MatchRecord | null;
  match_history_list: MatchRecord[];
  match_history_list_played: MatchRecord[];
  match_history_get_by_status: MatchRecord[];
  match_history_get_for_player: MatchRecord[];
  match_history_get_pending: MatchRecord[];
  match_history_get_retryable: MatchRecord[];
  match_history_since: MatchRecord[];
  capture_audio_inputs: AudioInputDevice[];
  capture_audio_processes: AudioProcessList;
  capture_audio_config: Partial<AudioConfig>;
  capture_capabilities: Partial<CaptureCapabilities>;
  capture_detect_recommended: Partial<VideoConfig>;
  capture_dir: string;
  capture_disk_space: DiskSpace | null;
  capture_list_monitors: CaptureMonitor[];
  capture_mic_test_start: null;
  capture_mic_test_stop: null;
  capture_mic_test_update: null;
  capture_pick_dir: string | null;
  capture_set_audio_config: null;
  capture_set_dir: string;
  capture_set_video_config: null;
  capture_start: CaptureStatus;
  capture_start_recording: string;
  capture_status: CaptureStatus;
  capture_stop: CaptureStatus;
  // The recording's path.
  capture_stop_recording: string;
  capture_video_config: Partial<VideoConfig>;
  clip_backfill_meta: number;
  clip_copy_file: null;
  clip_rescore: number;
  clip_show_in_folder: null;
  media_base_url: string | null;
  monitor_names: MonitorNames;
  backfill_match_bans: BackfillBansReply;
  buildlab_surface: BuildLabSurfaceReply;
  cache_scan_account: AccountCache | null;
  cache_scan_matches: CachedMatch[] | null;
  get_live: LiveSnapshot;
  hero_name_map: Record<string, string>;
  walk_now: WalkReport;
  c4_get_state: C4Document;
  lfg_get_state: LfgDocument;
  quest_claim: QuestState;
  quests_get_state: QuestState;
  quests_refresh: QuestState;
  hotkey_get_all: Record<string, string>;
  update_status_get: UpdateStatus;
}
