// The mixer's arithmetic: a track's level by its label, the solo that
// silences every other track, the master level over all of them, and the
// clip's separate tracks as its label list names them. Levels are keyed by
// label alone, so a label two clips share has one level for both.
import type { ClipItem } from "../../../../services/notices";

export interface TrackLevel {
  gain: number;
  muted: boolean;
}

export type MixerLevels = Readonly<Record<string, TrackLevel>>;

export const FULL_LEVEL: TrackLevel = { gain: 1, muted: false };

export const clampGain = (value: unknown): number =>
  typeof value === "number" && Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 1;

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

export function levelOf(mixer: MixerLevels, label: string): TrackLevel {
  const entry = Object.hasOwn(mixer, label) ? (mixer[label] as unknown) : undefined;
  if (!isObject(entry)) return FULL_LEVEL;
  return { gain: clampGain(entry.gain), muted: Boolean(entry.muted) };
}

// What a track plays at before the master: nothing when muted or when
// another track is soloed.
export function effectiveLevel(mixer: MixerLevels, solo: string | null, label: string): number {
  const level = levelOf(mixer, label);
  if (level.muted || (solo !== null && solo !== label)) return 0;
  return level.gain;
}

export const masterLevel = (volume: number, muted: boolean) => (muted ? 0 : Math.min(1, Math.max(0, volume)));

export const trackVolume = (master: number, effective: number) => Math.min(1, Math.max(0, master * effective));

// A stored map (the preferences' `audioMixer`): label → {gain, muted};
// anything but an object reads as no levels at all.
export function readMixer(value: unknown): Record<string, TrackLevel> {
  if (!isObject(value)) return {};
  const out: Record<string, TrackLevel> = {};
  for (const [label, entry] of Object.entries(value)) {
    const level = isObject(entry) ? entry : {};
    out[label] = { gain: clampGain(level.gain), muted: Boolean(level.muted) };
  }
  return out;
}

// The separate tracks a clip's label list names: every label after the
// recorded mix, with its stream index. Null while the clip has no list.
export function separateLabels(clip: Pick<ClipItem, "audioTracks"> | null): { index: number; label: string }[] | null {
  const labels = clip?.audioTracks;
  if (!Array.isArray(labels)) return null;
  return labels.slice(1).map((label, offset) => ({ index: offset + 1, label: String(label) }));
}

// Every separate track of the reel's clips, each label once, in the order
// first seen.
export function reelTracks(clips: readonly Pick<ClipItem, "audioTracks">[]): string[] {
  const seen = new Set<string>();
  for (const clip of clips) for (const { label } of separateLabels(clip) ?? []) seen.add(label);
  return [...seen];
}

// Full level and unmuted is no entry at all.
export const isDefaultLevel = (level: TrackLevel) => level.gain >= 1 && !level.muted;
