// The MVP dial's seven coloured bands, its 270° geometry and the moments
// at which its letter changes while the sweep fills.
//
//   DIAL_BANDS, bandIndexOf(score), scoreAngle(score), arcPath(from, to),
//   bandMoments(score, durationMs, easing)
import { inverseEasing, type Easing } from "./easing";

export interface DialBand {
  letter: string;
  from: number;
  to: number;
  color: string;
}

export const DIAL_BANDS: readonly DialBand[] = [
  { letter: "F", from: 0, to: 10, color: "#7b7b7b" },
  { letter: "E", from: 10, to: 25, color: "#8a5236" },
  { letter: "D", from: 25, to: 40, color: "#a86a3c" },
  { letter: "C", from: 40, to: 57.5, color: "#c98a63" },
  { letter: "B", from: 57.5, to: 75, color: "#c8c8c8" },
  { letter: "A", from: 75, to: 90, color: "#ffc700" },
  { letter: "S", from: 90, to: 100, color: "#00c8ff" },
];

export const NEUTRAL_DIAL_COLOR = "#4a5568";

// The first band whose upper end exceeds the score; 100 and above is S.
export function bandIndexOf(score: number): number {
  const index = DIAL_BANDS.findIndex((band) => band.to > score);
  return index === -1 ? DIAL_BANDS.length - 1 : index;
}

export const DIAL_CENTER = 100;
export const DIAL_RADIUS = 74;
export const DIAL_STROKE = 13;
export const DIAL_LETTER_RADIUS = DIAL_RADIUS + 20;
const START_DEGREES = 135;
const SPAN_DEGREES = 270;

const clampScore = (score: number) => Math.min(100, Math.max(0, Number.isFinite(score) ? score : 0));

// Degrees clockwise from the positive x axis, y pointing down: 0 at the
// lower left, 100 at the lower right.
export function scoreAngle(score: number): number {
  return START_DEGREES + (clampScore(score) / 100) * SPAN_DEGREES;
}

export function pointAt(score: number, radius = DIAL_RADIUS): { x: number; y: number } {
  const radians = (scoreAngle(score) * Math.PI) / 180;
  return { x: DIAL_CENTER + radius * Math.cos(radians), y: DIAL_CENTER + radius * Math.sin(radians) };
}

const fixed = (n: number) => Number(n.toFixed(3));

export function arcPath(from: number, to: number): string {
  const start = pointAt(from);
  const end = pointAt(to);
  const large = ((clampScore(to) - clampScore(from)) / 100) * SPAN_DEGREES > 180 ? 1 : 0;
  return `M ${fixed(start.x)} ${fixed(start.y)} A ${DIAL_RADIUS} ${DIAL_RADIUS} 0 ${large} 1 ${fixed(end.x)} ${fixed(end.y)}`;
}

// The length of the whole 0-to-100 track.
export const TRACK_LENGTH = DIAL_RADIUS * ((SPAN_DEGREES * Math.PI) / 180);

// When, in ms after the sweep starts, each band above F becomes current:
// the moment the eased sweep reaches the band's lower bound. Band F is
// current from the start.
export function bandMoments(score: number, durationMs: number, easing: Easing): Array<{ band: number; at: number }> {
  const final = bandIndexOf(score);
  const moments: Array<{ band: number; at: number }> = [];
  for (let band = 1; band <= final; band += 1) {
    const share = DIAL_BANDS[band].from / score;
    moments.push({ band, at: share >= 1 ? durationMs : inverseEasing(easing, share) * durationMs });
  }
  return moments;
}
