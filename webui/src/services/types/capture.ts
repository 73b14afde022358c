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
