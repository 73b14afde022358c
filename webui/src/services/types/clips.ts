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

// The stored capture video configuration; the highlights page reads the
// clip library's size limit.
export type { VideoConfig } from "./capture";
