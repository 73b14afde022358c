// The microphone filters the chain offers. Ids and setting keys are the
// capture library's own and travel to the engine unchanged.
import type { MicFilterEntry } from "../../services/types";

export interface ChoiceParam {
  kind: "choice";
  key: string;
  label: string;
  options: ReadonlyArray<{ value: string; label: string }>;
  default: string;
  // Shown only while another setting of the entry has this value.
  shownWhen?: { key: string; value: string };
}

export interface NumberParam {
  kind: "number";
  key: string;
  label: string;
  min: number;
  max: number;
  step: number;
  unit: string;
  default: number;
  shownWhen?: { key: string; value: string };
}

export type FilterParam = ChoiceParam | NumberParam;

export interface FilterKind {
  id: string;
  label: string;
  hint: string;
  params: readonly FilterParam[];
}

const num = (key: string, label: string, min: number, max: number, step: number, unit: string, fallback: number): NumberParam => ({
  kind: "number",
  key,
  label,
  min,
  max,
  step,
  unit,
  default: fallback,
});

const choice = (key: string, label: string, options: ChoiceParam["options"], fallback: string): ChoiceParam => ({
  kind: "choice",
  key,
  label,
  options,
  default: fallback,
});

const gain = () => num("output_gain", "Output gain", -32, 32, 0.1, "dB", 0);

export const MIC_FILTERS: readonly FilterKind[] = [
  {
    id: "noise_suppress_filter",
    label: "Noise Suppression",
    hint: "Removes constant background noise (fans, hum)",
    params: [
      choice("method", "Method", [
        { value: "rnnoise", label: "RNNoise (good quality, more CPU)" },
        { value: "speex", label: "Speex (low CPU usage)" },
      ], "rnnoise"),
      { ...num("suppress_level", "Suppression level", -60, 0, 1, "dB", -30), shownWhen: { key: "method", value: "speex" } },
    ],
  },
  {
    id: "noise_gate_filter",
    label: "Noise Gate",
    hint: "Mutes the mic below a threshold (keyboard, breathing)",
    params: [
      num("close_threshold", "Close threshold", -96, 0, 1, "dB", -32),
      num("open_threshold", "Open threshold", -96, 0, 1, "dB", -26),
      num("attack_time", "Attack", 0, 10000, 1, "ms", 25),
      num("hold_time", "Hold", 0, 10000, 1, "ms", 200),
      num("release_time", "Release", 0, 10000, 1, "ms", 150),
    ],
  },
  {
    id: "compressor_filter",
    label: "Compressor",
    hint: "Evens out loud and quiet moments",
    params: [
      num("ratio", "Ratio", 1, 32, 0.5, ":1", 10),
      num("threshold", "Threshold", -60, 0, 0.1, "dB", -18),
      num("attack_time", "Attack", 1, 500, 1, "ms", 6),
      num("release_time", "Release", 1, 1000, 1, "ms", 60),
      gain(),
    ],
  },
  {
    id: "expander_filter",
    label: "Expander",
    hint: "Gentler noise gate: quiets, rather than mutes, the noise floor",
    params: [
      choice("presets", "Preset", [
        { value: "expander", label: "Expander (gentle)" },
        { value: "gate", label: "Gate (aggressive)" },
      ], "expander"),
      num("ratio", "Ratio", 1, 20, 0.1, ":1", 2),
      num("threshold", "Threshold", -60, 0, 0.1, "dB", -40),
      num("attack_time", "Attack", 1, 100, 1, "ms", 10),
      num("release_time", "Release", 1, 1000, 1, "ms", 50),
      gain(),
      choice("detector", "Detection", [
        { value: "RMS", label: "RMS (smooth)" },
        { value: "peak", label: "Peak (fast)" },
      ], "RMS"),
    ],
  },
  {
    id: "upward_compressor_filter",
    label: "Upward Compressor",
    hint: "Boosts quiet speech up toward the threshold",
    params: [
      num("ratio", "Ratio", 0, 1, 0.1, ":1", 0.5),
      num("threshold", "Threshold", -60, 0, 0.1, "dB", -20),
      num("attack_time", "Attack", 1, 100, 1, "ms", 10),
      num("release_time", "Release", 1, 1000, 1, "ms", 50),
      gain(),
      num("knee_width", "Knee width", 0, 20, 1, "dB", 10),
    ],
  },
  {
    id: "limiter_filter",
    label: "Limiter",
    hint: "Hard ceiling against clipping. Keep it last in the chain",
    params: [num("threshold", "Threshold", -60, 0, 0.1, "dB", -6), num("release_time", "Release", 1, 1000, 1, "ms", 60)],
  },
  {
    id: "gain_filter",
    label: "Gain",
    hint: "Simple volume boost or cut",
    params: [num("db", "Gain", -30, 30, 0.1, "dB", 0)],
  },
  {
    id: "basic_eq_filter",
    label: "3-Band Equalizer",
    hint: "Tone shaping: low (<800 Hz) / mid / high (>5 kHz)",
    params: [num("low", "Low", -20, 20, 0.1, "dB", 0), num("mid", "Mid", -20, 20, 0.1, "dB", 0), num("high", "High", -20, 20, 0.1, "dB", 0)],
  },
  {
    id: "invert_polarity_filter",
    label: "Invert Polarity",
    hint: "Flips the waveform to fix phase cancellation with a second mic",
    params: [],
  },
];

export const filterKind = (id: string) => MIC_FILTERS.find((kind) => kind.id === id);

// A new entry is on and carries every default.
export function newFilterEntry(kind: FilterKind): MicFilterEntry {
  return { id: kind.id, enabled: true, settings: Object.fromEntries(kind.params.map((param) => [param.key, param.default])) };
}

export const paramValue = (entry: MicFilterEntry, param: FilterParam): number | string => entry.settings[param.key] ?? param.default;

export function shownParams(kind: FilterKind, entry: MicFilterEntry): FilterParam[] {
  return kind.params.filter((param) => {
    const when = param.shownWhen;
    if (!when) return true;
    const controlling = kind.params.find((other) => other.key === when.key);
    return (entry.settings[when.key] ?? controlling?.default) === when.value;
  });
}

// One decimal for fine steps, whole numbers otherwise.
export function numberText(param: NumberParam, value: number): string {
  return param.step < 1 ? value.toFixed(1) : String(Math.round(value));
}

const clamp = (value: number, param: NumberParam) => Math.min(param.max, Math.max(param.min, value));

// While typing: a finite number inside the range applies at once; anything
// else (a lone "-", a value beyond the range) waits for the box to be left.
export function typedNumber(param: NumberParam, text: string): number | null {
  if (text.trim() === "") return null;
  const value = Number(text);
  return Number.isFinite(value) && value >= param.min && value <= param.max ? value : null;
}

// Leaving the box: an empty box reads as 0; the value is held to the range.
// Text that is no number is dropped and the value stays (null).
export function leftNumber(param: NumberParam, text: string): number | null {
  const value = text.trim() === "" ? 0 : Number(text);
  return Number.isFinite(value) ? clamp(value, param) : null;
}

// The list with the entries at `a` and `b` changed places.
export function swapped<T>(list: readonly T[], a: number, b: number): T[] {
  const next = [...list];
  [next[a], next[b]] = [next[b], next[a]];
  return next;
}
