// The capture engine's state as `capture_status`, `capture_start` and
// `capture_stop` answer it.
export interface CaptureStatus {
  // The engine is up.
  running: boolean;
  // The continuous recording runs.
  recording: boolean;
  // The encoder in use; empty or absent when none.
  encoder?: string | null;
  hardware_encoder?: boolean;
  // Also names a capture thread that is gone.
  last_error?: string | null;
  clip_dir?: string | null;
  [field: string]: unknown;
}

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

// What the recording back end lets the user choose.
export interface CaptureCapabilities {
  resolution: boolean;
  fps: boolean;
  rateControl: boolean;
  encoderSpeed: boolean;
  encoderChoice: boolean;
  wideMode: boolean;
  monitorPick: boolean;
  // The recording back end's name.
  recorder: string;
}

// One monitor the recorder can capture.
export interface CaptureMonitor {
  name: string;
  width: number;
  height: number;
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

export interface AudioInputDevice {
  id: string;
  name: string;
}

// The programs that play sound: [display name, program file name] pairs.
export interface AudioProcessList {
  processes: Array<[string, string]>;
  discord_running: boolean;
}

// The disk that holds a folder.
export interface DiskSpace {
  available_bytes: number;
  total_bytes: number;
}

// `mic_level`, every 100 ms of a microphone test: levels in dB, 0 at full scale.
export interface MicLevel {
  peak?: number;
  magnitude?: number;
}
