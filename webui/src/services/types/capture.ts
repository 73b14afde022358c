// The capture replies and events the program declares, as it declares them.
export type {
  AudioInputDevice,
  AudioProcessList,
  CaptureCapabilities,
  CaptureMonitor,
  CaptureStatus,
  DiskSpace,
  MicLevel,
} from "../generated/types";

// The capture engine's video configuration as `capture_video_config`
// answers it and `capture_set_video_config` takes it.
export type VideoResolution = "native" | "1440p" | "1080p" | "720p" | "480p" | "custom";
export type VideoEncoder = "auto" | "nvenc" | "amf" | "quicksync" | "x264";
export type RateControl = "cqp" | "vbr" | "cbr";
export type EncoderSpeed = "speed" | "balanced" | "quality";
export type WideMode = "scale" | "crop";

export interface VideoConfig {
  resolution: VideoResolution;
  // Lines, used with "custom".
  custom_height: number | null;
  fps: number;
  encoder: VideoEncoder;
  rate_control: RateControl;
  quality: number;
  encoder_speed: EncoderSpeed;
  // Kilobits per second; null lets the engine pick one.
  bitrate: number | null;
  // The clip library's size limit in gigabytes.
  quota_gb: number;
  wide_mode: WideMode;
  // A monitor name; null records the game's monitor.
  monitor: string | null;
}

// The capture engine's audio configuration as `capture_audio_config`
// answers it and `capture_set_audio_config` takes it.
export interface ExtraAudioSource {
  label: string;
  // The program's file name.
  exe: string;
}

// One step of the microphone filter chain: the capture library's own filter
// id and setting keys, passed through unchanged.
export interface MicFilterEntry {
  id: string;
  enabled: boolean;
  settings: Record<string, number | string>;
}

export interface AudioConfig {
  mode: "game" | "desktop";
  mic: boolean;
  // A device id from `capture_audio_inputs`; null is the system's default.
  micDevice: string | null;
  discord: boolean;
  extras: ExtraAudioSource[];
  micFilters: MicFilterEntry[];
}

