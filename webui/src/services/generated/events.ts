// Generated from the program's command and event tables by the build (qm_interface_files).
// Do not edit: change the declaration in C++, then run scripts/refresh-interface.
import type { Json } from "../bridge";
import type { AuthState, ClipRecord, ExportDone, ExportFailed, ExportProgress, FriendsSnapshot, HistoryProgress, IngestCheckStatus, IngestSyncStatus, LiveEvent, LiveSnapshot, MatchEnded, MatchEnriched, MatchMetadataCached, MatchStatusChange, MicLevel, ReaderStatus, UpdateStatus, VitalsSample, WalkReport } from "./types";

// Every event of the program in the table's order.
export const EVENT_NAMES = [
  "status",
  "live",
  "live_event",
  "match_ended",
  "walk_report",
  "match_metadata_cached",
  "match_enriched",
  "match_status",
  "history_progress",
  "history_sync",
  "ingest_check",
  "auth_state",
  "clip_saved",
  "capture_error",
  "log",
  "mic_level",
  "export_progress",
  "export_done",
  "export_failed",
  "lfg",
  "c4",
  "friends",
  "quests",
  "update_status",
  "close_guard",
  "close_prompt",
  "vitals",
] as const;

export type EventName = (typeof EVENT_NAMES)[number];

// The payload each event carries as the program declares it; Json where its
// sender does not declare a record yet.
export interface GeneratedEventPayloads {
  status: ReaderStatus;
  live: LiveSnapshot;
  live_event: LiveEvent;
  match_ended: MatchEnded;
  walk_report: WalkReport;
  match_metadata_cached: MatchMetadataCached;
  match_enriched: MatchEnriched;
  match_status: MatchStatusChange;
  history_progress: HistoryProgress;
  history_sync: IngestSyncStatus;
  ingest_check: IngestCheckStatus;
  auth_state: AuthState;
  clip_saved: ClipRecord;
  capture_error: string;
  log: Json;
  mic_level: MicLevel;
  export_progress: ExportProgress;
  export_done: ExportDone;
  export_failed: ExportFailed;
  lfg: Json;
  c4: Json;
  friends: FriendsSnapshot;
  quests: Json;
  update_status: UpdateStatus;
  close_guard: null;
  close_prompt: null;
  vitals: VitalsSample;
}

// The events whose payload the program declares.
export type TypedEventName =
  | "status"
  | "live"
  | "live_event"
  | "match_ended"
  | "walk_report"
  | "match_metadata_cached"
  | "match_enriched"
  | "match_status"
  | "history_progress"
  | "history_sync"
  | "ingest_check"
  | "auth_state"
  | "clip_saved"
  | "capture_error"
  | "mic_level"
  | "export_progress"
  | "export_done"
  | "export_failed"
  | "friends"
  | "update_status"
  | "close_guard"
  | "close_prompt"
  | "vitals";
