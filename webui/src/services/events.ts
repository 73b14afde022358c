// The program's events the interface listens to, with the payload types the
// interface reads. Payloads whose fields belong to a feature stay `unknown`
// here; the feature narrows them.
import { subscribe, subscribeWhileMounted, type Unsubscribe } from "./bridge";
import type { AuthState, UpdateStatus } from "./commands";
import type { LiveSnapshot, MicLevel, ReaderStatus } from "./types";

export interface LogRecord {
  ts: number;
  level: "TRACE" | "DEBUG" | "INFO" | "WARN" | "ERROR";
  target: string;
  message: string;
}

export interface EventPayloads {
  status: ReaderStatus;
  live: LiveSnapshot;
  live_event: { kind?: string; [field: string]: unknown };
  match_ended: unknown;
  walk_report: import("./types/console").WalkReport;
  match_metadata_cached: unknown;
  match_enriched: unknown;
  match_status: unknown;
  history_progress: unknown;
  history_sync: unknown;
  ingest_check: unknown;
  auth_state: AuthState;
  clip_saved: unknown;
  capture_error: unknown;
  // A user-facing status text or a structured log record.
  log: LogRecord | string;
  mic_level: MicLevel;
  export_progress: unknown;
  export_done: unknown;
  export_failed: unknown;
  lfg: unknown;
  c4: unknown;
  friends: unknown;
  quests: unknown;
  update_status: UpdateStatus;
  close_guard: unknown;
  close_prompt: unknown;
}

export type EventName = keyof EventPayloads;

export const EVENT_NAMES: readonly EventName[] = [
  "status",
  "live",
  "live_event",
  "match_ended",
  "walk_report",
  "match_metadata_cached",
  "match_enriched",
  "match_status",
  "history_progress",
  "history_sync",
  "ingest_check",
  "auth_state",
  "clip_saved",
  "capture_error",
  "log",
  "mic_level",
  "export_progress",
  "export_done",
  "export_failed",
  "lfg",
  "c4",
  "friends",
  "quests",
  "update_status",
  "close_guard",
  "close_prompt",
];

export function onEvent<E extends EventName>(
  event: E,
  handler: (payload: EventPayloads[E]) => void,
): Promise<Unsubscribe> {
  return subscribe<EventPayloads[E]>(event, handler);
}

// For components: returns the cleanup to hand back from an effect.
export function onEventWhileMounted<E extends EventName>(
  event: E,
  handler: (payload: EventPayloads[E]) => void,
): Unsubscribe {
  return subscribeWhileMounted<EventPayloads[E]>(event, handler);
}

// A process-wide store with many readers keeps one subscription: the first
// reader attaches it, the last one's departure removes it.
export class SharedSubscription<E extends EventName> {
  private readers = 0;
  private release: Unsubscribe | null = null;

  constructor(
    private readonly event: E,
    private readonly handler: (payload: EventPayloads[E]) => void,
    private readonly onFirstReader?: () => void,
    private readonly onLastReader?: () => void,
  ) {}

  get readerCount(): number {
    return this.readers;
  }

  acquire(): Unsubscribe {
    this.readers += 1;
    if (this.readers === 1) {
      this.release = onEventWhileMounted(this.event, this.handler);
      this.onFirstReader?.();
    }
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.readers -= 1;
      if (this.readers === 0) {
        this.release?.();
        this.release = null;
        this.onLastReader?.();
      }
    };
  }
}
