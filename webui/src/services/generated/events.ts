// Generated from the program's command and event tables by the build (qm_interface_files).
// Do not edit: change the declaration in C++, then run scripts/refresh-interface.
import type { AuthState, C4Document, ClipRecord, ExportDone, ExportFailed, ExportProgress, FriendsSnapshot, HistoryProgress, IngestCheckStatus, IngestSyncStatus, LfgDocument, LiveEvent, LiveSnapshot, MatchEnded, MatchEnriched, MatchMetadataCached, MatchStatusChange, MicLevel, QuestState, ReaderStatus, UiLogLine, UpdateStatus, VitalsSample, WalkReport } from "./types";

// Every event of the program in the table's order.
export const EVENT_NAMES = [
  "auth_state",
  "c4",
  "capture_error",
  "clip_saved",
  "close_guard",
  "close_prompt",
  "export_done",
  "export_failed",
  "export_progress",
  "friends",
  "history_progress",
  "history_sync",
  "ingest_check",
  "lfg",
  "live",
  "live_event",
  "log",
  "match_ended",
  "match_enriched",
  "match_metadata_cached",
  "match_status",
  "mic_level",
  "quests",
  "status",
  "update_status",
  "vitals",
  "walk_report",
] as const;

export type EventName = (typeof EVENT_NAMES)[number];

// The payload each event carries as the program declares it; Json where its
// sender does not declare a record yet.
export interface GeneratedEventPayloads {
  auth_state: AuthState;
  c4: C4Document;
  capture_error: string;
  clip_saved: ClipRecord;
  close_guard: null;
  close_prompt: null;
  export_done: ExportDone;
  export_failed: ExportFailed;
  export_progress: ExportProgress;
  friends: FriendsSnapshot;
  history_progress: HistoryProgress;
  history_sync: IngestSyncStatus;
  ingest_check: IngestCheckStatus;
  lfg: LfgDocument;
  live: LiveSnapshot;
  live_event: LiveEvent;
  log: UiLogLine;
  match_ended: MatchEnded;
  match_enriched: MatchEnriched;
  match_metadata_cached: MatchMetadataCached;
  match_status: MatchStatusChange;
  mic_level: MicLevel;
  quests: QuestState;
  status: ReaderStatus;
  update_status: UpdateStatus;
  vitals: VitalsSample;
  walk_report: WalkReport;
}

// The events whose payload the program declares.
export type TypedEventName =
  | "auth_state"
  | "c4"
  | "capture_error"
  | "clip_saved"
  | "close_guard"
  | "close_prompt"
  | "export_done"
  | "export_failed"
  | "export_progress"
  | "friends"
  | "history_progress"
  | "history_sync"
  | "ingest_check"
  | "lfg"
  | "live"
  | "live_event"
  | "log"
  | "match_ended"
  | "match_enriched"
  | "match_metadata_cached"
  | "match_status"
  | "mic_level"
  | "quests"
  | "status"
  | "update_status"
  | "vitals"
  | "walk_report";
