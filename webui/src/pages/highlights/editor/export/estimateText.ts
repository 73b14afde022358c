// How the export dialog reads the program's estimate: the size cap of the
// chosen level, the resolution the list shows, the three size cards with
// their notes, and the one note line under them.
import { knownSizeText } from "../../../../components/sizeText";
import type { Encoder, SizeLevel } from "./exportSpec";

export interface ExportEstimate {
  totalSecs?: number;
  rawBytes?: number;
  smallBytes?: number;
  smallestBytes?: number;
  sourceWidth?: number;
  sourceHeight?: number;
  sourceFps?: number;
  mixedSources?: boolean;
  smallCapHeight?: number;
  smallestCapHeight?: number;
  // The hardware encoder a "hardware" export would use; null when none
  // works on this machine.
  hardwareEncoder?: string | null;
}

export const LEVELS: readonly SizeLevel[] = ["smallest", "small", "none"];
export const HEIGHTS = [1440, 1080, 720, 480] as const;
export const LARGE_UPLOAD_BYTES = 50_000_000;

const positive = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value) && value > 0;

export function levelName(level: SizeLevel, scaled: boolean): string {
  if (level === "smallest") return "Smallest";
  if (level === "small") return "Small";
  return scaled ? "Full quality" : "Source";
}

export function sizeCap(level: SizeLevel, estimate: ExportEstimate | null): number | null {
  if (!estimate || level === "none") return null;
  const cap = level === "small" ? estimate.smallCapHeight : estimate.smallestCapHeight;
  return positive(cap) ? cap : null;
}

export interface Resolution {
  cap: number | null;
  // The height the list shows; null for the source.
  shown: number | null;
  capLowers: boolean;
  effective: number;
  scaled: boolean;
}

export function resolution(level: SizeLevel, chosen: number | null, estimate: ExportEstimate | null): Resolution {
  const source = positive(estimate?.sourceHeight) ? estimate.sourceHeight : null;
  const cap = sizeCap(level, estimate);
  const base = chosen ?? source ?? 0;
  const height = cap !== null && base > 0 ? Math.min(base, cap) : chosen;
  const shown = height === null || (source !== null && height >= source) ? null : height;
  const effective = chosen !== null && source !== null ? Math.min(chosen, source) : (source ?? 0);
  return {
    cap,
    shown,
    capLowers: cap !== null && height !== null && height < base,
    effective,
    scaled: source !== null && effective > 0 && effective < source,
  };
}

export function resolutionChoices(estimate: ExportEstimate | null): { value: string; label: string }[] {
  const width = estimate?.sourceWidth;
  const height = estimate?.sourceHeight;
  const source = positive(height) ? `Source (${width ?? 0}×${height})` : "Source";
  const below = HEIGHTS.filter((value) => !positive(height) || value < height);
  return [{ value: "source", label: source }, ...below.map((value) => ({ value: String(value), label: `${value}p` }))];
}

export const ENCODER_CHOICES = [
  { value: "hardware", label: "Hardware (fast)" },
  { value: "x264", label: "x264 slow (best compression)" },
];

export const HARDWARE_UNAVAILABLE =
  "Hardware (fast) is not available: no hardware video encoder works on this machine, so exports use x264.";

// The program's estimate says whether a hardware encoder works here; until
// it arrives both are offered.
export const hardwareUnavailable = (estimate: ExportEstimate | null) => estimate !== null && estimate.hardwareEncoder === null;

export const encoderChoices = (estimate: ExportEstimate | null) =>
  hardwareUnavailable(estimate) ? ENCODER_CHOICES.filter((choice) => choice.value !== "hardware") : ENCODER_CHOICES;

export const effectiveEncoder = (encoder: Encoder, estimate: ExportEstimate | null): Encoder =>
  hardwareUnavailable(estimate) ? "x264" : encoder;

export const formatSize = (bytes: number | null | undefined): string => knownSizeText(bytes);

// The height a smaller level exports at: its cap, not above the output.
function levelHeight(level: "small" | "smallest", estimate: ExportEstimate | null, res: Resolution): number {
  const fallback = level === "smallest" ? 720 : 1080;
  const capped = (level === "smallest" ? estimate?.smallestCapHeight : estimate?.smallCapHeight) || fallback;
  return res.effective > 0 ? Math.min(capped, res.effective) : capped;
}

export function cardNote(level: SizeLevel, estimate: ExportEstimate | null, res: Resolution): string {
  if (level !== "none") return `${levelHeight(level, estimate, res)}p, ${level === "smallest" ? "quick to share" : "Discord friendly"}`;
  const source = estimate?.sourceHeight;
  const width = estimate?.sourceWidth ?? 0;
  if (!positive(source)) return "As recorded";
  if (res.scaled) {
    const scaledWidth = Math.round((width * res.effective) / source) & ~1;
    return `${scaledWidth}×${res.effective}, scaled from ${source}p`;
  }
  return `${width}×${source}, as recorded`;
}

export function cardBytes(level: SizeLevel, estimate: ExportEstimate | null, res: Resolution): number | null {
  if (!estimate) return null;
  if (level === "small") return estimate.smallBytes ?? null;
  if (level === "smallest") return estimate.smallestBytes ?? null;
  const raw = estimate.rawBytes ?? null;
  if (raw === null || !res.scaled || !positive(estimate.sourceHeight)) return raw;
  return raw * (res.effective / estimate.sourceHeight) ** 2;
}

// The levels worth a card: Source always, and a smaller level only when its
// height or its estimated size, as shown, differs from every larger level
// offered (a 720p reel of low bitrate weighs the same at all three).
export function offeredLevels(estimate: ExportEstimate | null, chosen: number | null): SizeLevel[] {
  if (!estimate) return [...LEVELS];
  const outcome = (level: SizeLevel) => {
    const res = resolution(level, chosen, estimate);
    const height = level === "none" ? res.effective : levelHeight(level, estimate, res);
    return `${height}|${formatSize(cardBytes(level, estimate, res))}`;
  };
  const kept: SizeLevel[] = [];
  const seen = new Set<string>();
  for (const level of [...LEVELS].reverse()) {
    const key = outcome(level);
    if (level !== "none" && seen.has(key)) continue;
    seen.add(key);
    kept.unshift(level);
  }
  return kept;
}

export function noteLine(level: SizeLevel, encoder: string, estimate: ExportEstimate | null, res: Resolution): string {
  if (res.capLowers && res.cap !== null)
    return `${levelName(level, false)} exports at up to ${res.cap}p. Choose Source to export at a higher resolution.`;
  if (estimate?.mixedSources) {
    const size = positive(estimate.sourceWidth) ? ` (${estimate.sourceWidth}×${estimate.sourceHeight ?? 0})` : "";
    return `These clips were not all recorded at the same resolution or framerate, so the reel is levelled down to the smallest of them${size}.`;
  }
  if (level !== "none" && encoder === "x264") return "x264 uses significant CPU while exporting.";
  if ((estimate?.smallestBytes ?? 0) > LARGE_UPLOAD_BYTES)
    return "This clip may be too large to upload to some platforms. Consider trimming it to reduce the file size further.";
  return "";
}
