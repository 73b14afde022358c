// The clip library as the program answers it: one stored clip per
// `ClipRecord` (from `clip_list`, `clip_list_recent` and the `clip_saved`
// event) with its markers and score breakdown, and the recorded events of
// a match; the records are the program's own (generated/types.ts). And the
// capture video configuration's fields the interface reads.
export type {
  ClipEventMarker,
  ClipRecord,
  MatchEventRecord as MatchEventRow,
  ScoreBreakdown,
  ScoreFactor,
  ScoreModifier,
} from "../generated/types";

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


// The stored capture video configuration; the highlights page reads the
// clip library's size limit.
export type { VideoConfig } from "./capture";
