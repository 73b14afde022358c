// The clip library as the program answers it: one stored clip per
// `ClipRecord` (from `clip_list`, `clip_list_recent` and the `clip_saved`
// event), the recorded events of a match, and the capture video
// configuration's fields the interface reads.

// One marker of a clip: its type and the seconds from the clip's start.
export interface ClipEventMarker {
  type: string;
  timestamp: number;
  [field: string]: unknown;
}

export interface ScoreFactor {
  key: string;
  label: string;
  detail?: string | null;
  points: number;
}

export interface ScoreModifier {
  key: string;
  label: string;
  detail?: string | null;
  factor: number;
}

// How a clip's impact score came about.
export interface ScoreBreakdown {
  factors?: ScoreFactor[];
  base?: number;
  multiplier?: number;
  multiplier_label?: string | null;
  modifiers?: ScoreModifier[];
  total?: number;
}

export interface ClipRecord {
  id: number;
  match_id: string | null;
  hero_id: number | null;
  // "kill", "death", "assist", "ult", "parry", "burst", "rejuv", "manual"
  // or "match" for a full-match recording.
  event_type: string;
  // Milliseconds since 1970; `timestamp` stands in where it is missing.
  created_at?: number;
  timestamp?: number;
  file_path: string;
  duration_s: number | null;
  game_mode: string | null;
  match_mode: string | null;
  thumbnail_path: string | null;
  events: ClipEventMarker[] | null;
  file_size_bytes: number | null;
  impact_score: number | null;
  impact_breakdown?: ScoreBreakdown | null;
  pinned: boolean;
  title: string | null;
  width: number | null;
  height: number | null;
  fps: number | null;
  // Seconds of the clip's start within the match recording.
  match_offset_s: number | null;
  // The labels of the clip's audio streams, the recorded mix first.
  audio_tracks: string[] | null;
}

// Every clip of `clip_list`, newest first, one array per field (the reply
// of `clip_list_compact`, read into `ClipItem`s by the highlights page).
// Texts are indices into `texts`; a path is its folder and its name, the
// two joined; events are flat pairs of type and seconds; a breakdown is
// [factors, base, multiplier, label, modifiers, total], its factors and
// modifiers flat quadruples of key, label, detail and points or factor.
// Null stands where the record has nothing. `total` counts every clip of
// the library, also when the reply holds only a part of it.
type Text = number | null;
export interface ClipColumns {
  total: number;
  texts: string[];
  id: number[];
  matchId: Text[];
  heroId: (number | null)[];
  eventType: Text[];
  createdAt: number[];
  fileDir: Text[];
  fileName: Text[];
  durationS: (number | null)[];
  gameMode: Text[];
  thumbDir: Text[];
  thumbName: Text[];
  events: ((number | null)[] | null)[];
  fileSizeBytes: (number | null)[];
  impactScore: (number | null)[];
  impactBreakdown: ([(number | null)[], number, number, Text, (number | null)[], number] | null)[];
  pinned: boolean[];
  title: Text[];
  width: (number | null)[];
  height: (number | null)[];
  fps: (number | null)[];
  matchOffsetS: (number | null)[];
  matchMode: Text[];
  audioTracks: (Text[] | null)[];
}

// One recorded event of a match, in time order.
export interface MatchEventRow {
  kind: string;
  slot: number | null;
  // The game clock, seconds.
  clock: number | null;
  // Milliseconds from the start of the match recording.
  offset_ms: number;
}

// The stored capture video configuration; the highlights page reads the
// clip library's size limit.
export type { VideoConfig } from "./capture";
