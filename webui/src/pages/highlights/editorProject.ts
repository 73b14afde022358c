// The editor's project as the program stores it (`editor_project_save`):
// the reel's clips by id with their closed segments, and the mixer's
// tracks that are not at full level. The program answers the record's
// shape; what it holds is the user's, so reading one back checks the
// values: an entry whose segments are not finite, ordered spans inside the
// clip comes back as the whole clip, and the next save writes that form.
import type { EditorProject, EditorSegment } from "../../services/commands";
import type { ClipItem } from "../../services/notices";
import { clampGain, isDefaultLevel, type MixerLevels, type TrackLevel } from "./editor/mixer/levels";
import { wholeClip, type ReelClip, type Segment } from "./useEditorState";

export type { EditorProject };

// Media measure a little longer than the probe's figure; a mark at the
// very end must survive a reload.
const LENGTH_SLACK_S = 0.5;

const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

// The stored segments when they make sense for the clip, else null.
export function storedSegments(stored: readonly EditorSegment[], clip: ClipItem): Segment[] | null {
  if (stored.length === 0) return null;
  const length = finite(clip.duration) && clip.duration > 0 ? clip.duration + LENGTH_SLACK_S : Infinity;
  const spans: Segment[] = [];
  for (const entry of stored) {
    if (!finite(entry.start) || !finite(entry.end)) return null;
    if (entry.start < 0 || entry.end <= entry.start || entry.end > length) return null;
    spans.push({ start: entry.start, end: entry.end });
  }
  spans.sort((a, b) => a.start - b.start);
  for (let i = 1; i < spans.length; i++) if (spans[i].start < (spans[i - 1].end as number)) return null;
  return spans;
}

// The reel a stored project names, in its order, from the clips the
// library still has.
export function restoredReel(project: EditorProject | null, library: readonly ClipItem[]): ReelClip[] | null {
  if (!project || project.clips.length === 0) return null;
  const byId = new Map(library.map((clip) => [clip.id, clip]));
  const reel: ReelClip[] = [];
  for (const entry of project.clips) {
    const clip = byId.get(entry.clipId);
    if (!clip || reel.some((kept) => kept.id === clip.id)) continue;
    reel.push({ ...clip, segments: storedSegments(entry.segments, clip) ?? wholeClip(clip) });
  }
  return reel;
}

// The stored mixer's tracks, or null when it names none.
export function restoredMixer(project: EditorProject | null): Record<string, TrackLevel> | null {
  const tracks = project?.mixer?.tracks ?? [];
  if (tracks.length === 0) return null;
  const out: Record<string, TrackLevel> = {};
  for (const track of tracks) out[track.label] = { gain: clampGain(track.gain), muted: track.muted };
  return out;
}

export function projectOf(reel: readonly ReelClip[], mixer: MixerLevels): EditorProject {
  const project: EditorProject = {
    clips: reel.map((clip) => ({
      clipId: clip.id as number,
      segments: clip.segments
        .filter((segment): segment is EditorSegment => segment.end !== null)
        .map(({ start, end }) => ({ start, end })),
    })),
  };
  const tracks = Object.entries(mixer)
    .filter(([, level]) => !isDefaultLevel(level))
    .map(([label, level]) => ({ label, gain: level.gain, muted: level.muted }));
  if (tracks.length > 0) project.mixer = { tracks };
  return project;
}
