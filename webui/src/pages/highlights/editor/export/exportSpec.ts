// What the export sends the program (`ExportSpec`): every reel clip's kept
// segments in reel order, the cleaned file name, and the size, height and
// audio choices of the dialog, each only when it says something.
import type { ReelClip } from "../../useEditorState";
import { clipLength, playableRanges, type Range } from "../segments";
import type { TrackLevel } from "../mixer/levels";

export type SizeLevel = "smallest" | "small" | "none";
export type Encoder = "hardware" | "x264";

export interface ExportSpec {
  clips: { filePath: string; segments: Range[] }[];
  filename: string;
  optimise?: { level: "small" | "smallest"; encoder: Encoder };
  output_height?: number;
  audio?: { layout: "mix" | "separate"; tracks: { label: string; gain: number; muted: boolean }[] };
}

export interface ExportChoices {
  filename: string;
  level: SizeLevel;
  height: number | null;
  encoder: Encoder;
  // The reel's separate tracks in order, with this export's levels.
  tracks: { label: string; level: TrackLevel }[];
  separate: boolean;
}

export const FALLBACK_NAME = "quillmarsh_export";

// Characters no file name may hold on the systems users share reels with.
// The program cleans the name again; this keeps what the user sees true.
export function cleanFileName(name: string): string {
  const cleaned = name.trim().replace(/[<>:"/\\|?*]/g, "_");
  return cleaned === "" ? FALLBACK_NAME : cleaned;
}

const two = (value: number) => String(value).padStart(2, "0");

export const defaultFileName = (now: Date) =>
  `${FALLBACK_NAME}_${two(now.getFullYear() % 100)}${two(now.getMonth() + 1)}${two(now.getDate())}_${two(now.getHours())}${two(now.getMinutes())}`;

// A clip without a closed segment exports whole.
export function exportSegments(clip: ReelClip): Range[] {
  const ranges = playableRanges(clip.segments).map(({ start, end }) => ({ start, end }));
  return ranges.length > 0 ? ranges : [{ start: 0, end: clipLength(clip) }];
}

export const specClips = (reel: readonly ReelClip[]) =>
  reel.map((clip) => ({ filePath: clip.filePath ?? "", segments: exportSegments(clip) }));

export function exportSpec(reel: readonly ReelClip[], choices: ExportChoices): ExportSpec {
  const spec: ExportSpec = { clips: specClips(reel), filename: cleanFileName(choices.filename) };
  if (choices.level !== "none") spec.optimise = { level: choices.level, encoder: choices.encoder };
  if (choices.height !== null) spec.output_height = choices.height;
  if (choices.tracks.length > 0)
    spec.audio = {
      layout: choices.separate ? "separate" : "mix",
      tracks: choices.tracks.map(({ label, level }) => ({ label, gain: level.gain, muted: level.muted })),
    };
  return spec;
}
