// The capture video configuration as the panel edits it: the defaults laid
// under the stored document, the choices with their labels, the quality
// bands, what the recorder can do, and the reads that decide which
// controls show.
import { captureSetVideoConfig, captureVideoConfig } from "../../services/commands";
import type { Monitor } from "../../services/shellWindow";
import type { CaptureCapabilities, CaptureStatus, VideoConfig } from "../../services/types";
import { useCaptureConfig, type CaptureConfigSource, type CaptureSaves } from "./captureConfig";

export const VIDEO_DEFAULTS: Readonly<VideoConfig> = {
  resolution: "1080p",
  custom_height: null,
  fps: 30,
  encoder: "auto",
  rate_control: "cqp",
  quality: 21,
  encoder_speed: "balanced",
  bitrate: null,
  quota_gb: 20,
  wide_mode: "scale",
  monitor: null,
};

// Fields whose null is a value of its own rather than "not stored".
const NULLABLE = new Set<keyof VideoConfig>(["custom_height", "bitrate", "monitor"]);

export function videoConfigFrom(stored: unknown): VideoConfig {
  const config: VideoConfig = { ...VIDEO_DEFAULTS };
  if (!stored || typeof stored !== "object" || Array.isArray(stored)) return config;
  const given = stored as Record<string, unknown>;
  for (const key of Object.keys(VIDEO_DEFAULTS) as Array<keyof VideoConfig>) {
    const value = given[key];
    if (value === undefined || (value === null && !NULLABLE.has(key))) continue;
    (config as unknown as Record<string, unknown>)[key] = value;
  }
  return config;
}

// Everything but the storage limit, the wide-screen choice and the monitor.
export function videoDefaultsKeeping(config: VideoConfig): VideoConfig {
  return { ...VIDEO_DEFAULTS, quota_gb: config.quota_gb, wide_mode: config.wide_mode, monitor: config.monitor };
}

export const VIDEO_SOURCE: CaptureConfigSource<VideoConfig> = {
  stage: "video",
  read: () => captureVideoConfig(),
  write: (config) => captureSetVideoConfig({ ...config }),
  fromStored: videoConfigFrom,
};

export const useVideoConfig = (saves: CaptureSaves, enabled = true) => useCaptureConfig(VIDEO_SOURCE, saves, enabled);

// Until the recorder answers (and when it does not), every choice but the
// monitor is offered.
export const DEFAULT_CAPABILITIES: Readonly<CaptureCapabilities> = {
  resolution: true,
  fps: true,
  rateControl: true,
  encoderSpeed: true,
  encoderChoice: true,
  wideMode: true,
  monitorPick: false,
  recorder: "",
};

export function capabilitiesFrom(reply: unknown): CaptureCapabilities {
  if (!reply || typeof reply !== "object") return { ...DEFAULT_CAPABILITIES };
  return { ...DEFAULT_CAPABILITIES, ...(reply as Partial<CaptureCapabilities>) };
}

export interface Option<V> {
  value: V;
  label: string;
}

export const RESOLUTIONS: ReadonlyArray<Option<VideoConfig["resolution"]>> = [
  { value: "native", label: "Native (monitor)" },
  { value: "1440p", label: "1440p" },
  { value: "1080p", label: "1080p" },
  { value: "720p", label: "720p" },
  { value: "480p", label: "480p" },
  { value: "custom", label: "Custom height…" },
];

export const FRAME_RATES: ReadonlyArray<Option<number>> = [30, 60, 120, 144].map((fps) => ({ value: fps, label: `${fps} FPS` }));

export const ENCODERS: ReadonlyArray<Option<VideoConfig["encoder"]>> = [
  { value: "auto", label: "Auto (recommended)" },
  { value: "nvenc", label: "NVIDIA NVENC" },
  { value: "amf", label: "AMD AMF" },
  { value: "quicksync", label: "Intel QuickSync" },
  { value: "x264", label: "x264 (CPU)" },
];

export const ENCODER_EFFORTS: ReadonlyArray<Option<VideoConfig["encoder_speed"]>> = [
  { value: "speed", label: "Faster (bigger files)" },
  { value: "balanced", label: "Balanced (recommended)" },
  { value: "quality", label: "Slower (smaller files)" },
];

export const RATE_CONTROLS: ReadonlyArray<Option<VideoConfig["rate_control"]>> = [
  { value: "cqp", label: "Constant quality (recommended)" },
  { value: "vbr", label: "Variable bitrate" },
  { value: "cbr", label: "Constant bitrate" },
];

// null is "Auto": the engine derives a bitrate from the size and frame rate.
export const BITRATES: ReadonlyArray<Option<number | null>> = [
  { value: null, label: "Auto" },
  { value: 6000, label: "6 Mbps" },
  { value: 10000, label: "10 Mbps" },
  { value: 15000, label: "15 Mbps" },
  { value: 20000, label: "20 Mbps" },
];

export const WIDE_MODES: ReadonlyArray<Option<VideoConfig["wide_mode"]>> = [
  { value: "scale", label: "Scale (keep full screen)" },
  { value: "crop", label: "Crop to 16:9" },
];

export const QUALITY_MIN = 14;
export const QUALITY_MAX = 30;

export function qualityBand(quality: number): string {
  if (quality <= 17) return "Near-lossless";
  if (quality <= 20) return "High";
  if (quality <= 23) return "Balanced";
  if (quality <= 26) return "Efficient";
  return "Smallest";
}

// The quality slider runs the other way, so that right is better quality:
// a lower number is a better picture.
export const qualityToPosition = (quality: number) => QUALITY_MIN + QUALITY_MAX - quality;
export const positionToQuality = (position: number) => QUALITY_MIN + QUALITY_MAX - position;

// A monitor is wide when its shape is more than 2 % away from 16:9.
export function isWideMonitor(monitor: Pick<Monitor, "size">): boolean {
  const { width, height } = monitor.size ?? { width: 0, height: 0 };
  if (!(width > 0 && height > 0)) return false;
  const sixteenNine = 16 / 9;
  return Math.abs(width / height - sixteenNine) > sixteenNine * 0.02;
}

const encoderName = (status: CaptureStatus | null | undefined) =>
  typeof status?.encoder === "string" && status.encoder !== "" ? status.encoder : null;

// The encoder the running engine uses, and whether it runs on the CPU.
export function encoderInUse(status: CaptureStatus | null | undefined): { name: string; hardware: boolean } | null {
  const name = encoderName(status);
  return name ? { name, hardware: status?.hardware_encoder === true } : null;
}

export function cpuEncoding(config: VideoConfig, status: CaptureStatus | null | undefined): boolean {
  const inUse = encoderInUse(status);
  return config.encoder === "x264" || (inUse !== null && !inUse.hardware);
}

// The CPU encoder records at most 720 lines and 30 frames a second, whatever
// the settings ask for (the engine caps it so).
export const CPU_CAP = { height: 720, fps: 30 } as const;

const CHOSEN_HEIGHTS: Readonly<Record<string, number>> = { "1440p": 1440, "1080p": 1080, "720p": 720, "480p": 480 };

// What a capture under CPU encoding records when the settings ask for more
// than its cap; null when it records what they say.
export function cpuCappedText(config: VideoConfig, cpu: boolean): string | null {
  if (!cpu) return null;
  const chosen = config.resolution === "custom" ? (config.custom_height ?? 1080) : CHOSEN_HEIGHTS[config.resolution];
  // The monitor's own resolution is above the cap on any gaming screen.
  const heightCapped = chosen === undefined || chosen > CPU_CAP.height;
  const fpsCapped = config.fps > CPU_CAP.fps;
  if (!heightCapped && !fpsCapped) return null;
  const height = heightCapped ? `${chosen === undefined ? "up to " : ""}${CPU_CAP.height}p` : `${chosen}p`;
  return `Records at ${height}, ${Math.min(config.fps, CPU_CAP.fps)} FPS: the CPU encoder (x264) is capped to 720p 30 FPS.`;
}
