// The arithmetic of the live forecast: the six tier bands, the match time
// with pauses taken out, where a value lies on a statistic's scale (and
// the value at a place of it), the request's inputs and how values read.
export interface ForecastBand {
  letter: "E" | "D" | "C" | "B" | "A" | "S";
  start: number;
  end: number;
  colour: string;
  darkText: boolean;
}

export const FORECAST_BANDS: readonly ForecastBand[] = [
  { letter: "E", start: 0, end: 22.5, colour: "#4a2817", darkText: false },
  { letter: "D", start: 22.5, end: 37.5, colour: "#633617", darkText: false },
  { letter: "C", start: 37.5, end: 55, colour: "#9f6343", darkText: false },
  { letter: "B", start: 55, end: 72.5, colour: "#a9a9a9", darkText: true },
  { letter: "A", start: 72.5, end: 86.5, colour: "#ffc700", darkText: true },
  { letter: "S", start: 86.5, end: 100, colour: "#00c8ff", darkText: true },
];

export interface Bounds {
  poor?: number | null;
  baseline?: number | null;
  exceptional?: number | null;
  markerPct?: number | null;
}

const isNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

// ---- match time without pauses -------------------------------------------------------

// A clock this far below the last one is a new match.
const NEW_MATCH_DROP = 5;

export class EffectiveClock {
  private pausedTotal = 0;
  private pauseStart: number | null = null;
  private last: number | null = null;

  // Takes a change of the clock or of the paused flag.
  update(clock: number | null, paused: boolean): void {
    if (clock === null) return;
    if (this.last !== null && clock < this.last - NEW_MATCH_DROP) {
      this.pausedTotal = 0;
      this.pauseStart = null;
    }
    this.last = clock;
    if (paused && this.pauseStart === null) this.pauseStart = clock;
    else if (!paused && this.pauseStart !== null) {
      this.pausedTotal += Math.max(0, clock - this.pauseStart);
      this.pauseStart = null;
    }
  }

  effective(clock: number | null, paused: boolean): number | null {
    if (clock === null) return null;
    const at = paused && this.pauseStart !== null ? this.pauseStart : clock;
    return Math.max(0, at - this.pausedTotal);
  }
}

// ---- scales ----------------------------------------------------------------------------

export const POSITION_MIN = -6;
export const POSITION_MAX = 106;

export function positionOf(value: number | null | undefined, bounds: Bounds | null | undefined, lowerIsBetter = false): number {
  if (!isNumber(value) || !bounds) return 50;
  const { poor, baseline, exceptional } = bounds;
  if (!isNumber(poor) || !isNumber(baseline) || !isNumber(exceptional) || value === baseline) return 50;
  const better = lowerIsBetter ? value < baseline : value > baseline;
  const distance = Math.abs(value - baseline);
  let position: number;
  if (better) {
    const span = lowerIsBetter ? baseline - exceptional : exceptional - baseline;
    position = span <= 0 ? 100 : 50 + (distance / span) * 50;
  } else {
    const span = lowerIsBetter ? poor - baseline : baseline - poor;
    position = span <= 0 ? 0 : 50 - (distance / span) * 50;
  }
  return clamp(position, POSITION_MIN, POSITION_MAX);
}

export function valueAtPosition(bounds: Bounds | null | undefined, position: number): number | null {
  if (!bounds || !isNumber(bounds.poor) || !isNumber(bounds.baseline) || !isNumber(bounds.exceptional)) return null;
  if (position <= 50) return bounds.poor + (position / 50) * (bounds.baseline - bounds.poor);
  return bounds.baseline + ((position - 50) / 50) * (bounds.exceptional - bounds.baseline);
}

// The band a shown position (0 to 100) lies in: the last at 100, the first
// for anything no band holds.
export function bandIndexAt(position: number): number {
  const index = FORECAST_BANDS.findIndex((band) => band.start <= position && position < band.end);
  if (index >= 0) return index;
  return position >= 100 ? FORECAST_BANDS.length - 1 : 0;
}

// "-" for none; "12k" from 10000, "1.2k" from 1000, else whole numbers.
export function formatForecastValue(value: number | null | undefined): string {
  if (!isNumber(value)) return "-";
  if (Math.abs(value) >= 10000) return `${Math.round(value / 1000)}k`;
  if (Math.abs(value) >= 1000) return `${(Math.round(value / 100) / 10).toFixed(1)}k`;
  return String(Math.round(value));
}

// ---- the request ------------------------------------------------------------------------

// Without a clock the request asks for 25 minutes in.
const DEFAULT_REQUEST_SECONDS = 1500;
const START_COUNTS_AFTER = 60;
export const DEFAULT_TIER = 7;

export function requestSeconds(effective: number | null, sinceStart: number | null): number {
  if (isNumber(effective) && effective > 0) return effective;
  if (isNumber(sinceStart) && sinceStart > START_COUNTS_AFTER) return sinceStart;
  return DEFAULT_REQUEST_SECONDS;
}

export function rankTierOf(lobbyRank: number | null | undefined): number {
  if (!isNumber(lobbyRank)) return DEFAULT_TIER;
  return clamp(Math.floor(lobbyRank / 10), 1, 11);
}

export interface CurrentMetrics {
  kills: number;
  deaths: number;
  assists: number;
  souls_per_min: number;
  dmg_per_min: number;
  dmg_taken_per_min: number;
  obj_dmg: number;
}

export interface PlayerCounters {
  kills?: number;
  deaths?: number;
  assists?: number;
  souls?: number;
  hero_damage?: number;
  object_damage?: number;
}

export function currentMetricsOf(counters: PlayerCounters | null | undefined, seconds: number): CurrentMetrics {
  const minutes = seconds / 60;
  const perMinute = (total: number | undefined) => (minutes >= 1 ? Math.round((total ?? 0) / minutes) : 0);
  return {
    kills: counters?.kills ?? 0,
    deaths: counters?.deaths ?? 0,
    assists: counters?.assists ?? 0,
    souls_per_min: perMinute(counters?.souls),
    dmg_per_min: perMinute(counters?.hero_damage),
    dmg_taken_per_min: 0,
    obj_dmg: counters?.object_damage ?? 0,
  };
}
