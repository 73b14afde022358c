// Generated from the program's command and event tables by the build (qm_interface_files).
// Do not edit: change the declaration in C++, then run scripts/refresh-interface.
// The records the program's commands and events read and write, from their codecs.

export interface ClipEventMarker {
  type: string;
  timestamp: number;
}

export interface ClipRecord {
  id: number;
  match_id: string | null;
  hero_id: number | null;
  event_type: string;
  timestamp: number;
  file_path: string;
  duration_s: number | null;
  game_mode: string | null;
  thumbnail_path: string | null;
  events: ClipEventMarker[] | null;
  created_at: number;
  file_size_bytes: number | null;
  impact_score: number | null;
  impact_breakdown?: ScoreBreakdown;
  pinned: boolean;
  title: string | null;
  width: number | null;
  height: number | null;
  fps: number | null;
  match_offset_s: number | null;
  match_mode: string | null;
  audio_tracks: string[] | null;
}

export interface EditorProject {
  clips: EditorReelClip[];
  mixer?: MixerState;
}

export interface EditorReelClip {
  clipId: number;
  segments: EditorSegment[];
}

export interface EditorSegment {
  start: number;
  end: number;
}

export interface IngestCopyReply {
  matchId: string | null;
  index: number;
  total: number;
}

export interface MatchEventRecord {
  kind: string;
  slot: number | null;
  clock: number | null;
  offset_ms: number;
}

export interface MixerState {
  tracks: MixerTrack[];
}

export interface MixerTrack {
  label: string;
  gain: number;
  muted: boolean;
}

export interface ScoreBreakdown {
  factors: ScoreFactor[];
  base: number;
  multiplier: number;
  multiplier_label?: string;
  modifiers: ScoreModifier[];
  total: number;
}

export interface ScoreFactor {
  key: string;
  label: string;
  detail?: string;
  points: number;
}

export interface ScoreModifier {
  key: string;
  label: string;
  detail?: string;
  factor: number;
}
