// The program's events the interface listens to, with the payload types the
// program declares for them (generated/events.ts). Payloads whose fields
// belong to a feature and that the program sends as `Json` are narrowed by
// that feature.
import { holdSubscription, subscribe, subscribeWhileMounted, type Unsubscribe } from "./bridge";
import { EVENT_NAMES, type EventName, type GeneratedEventPayloads } from "./generated/events";
import type { UiLogLine } from "./generated/types";

// The five levels a `log` line has.
export type LogLevel = "TRACE" | "DEBUG" | "INFO" | "WARN" | "ERROR";

// A `log` line whose level is one of the five: the log's own lines and the
// capture's status texts for the player alike.
export interface LogRecord extends UiLogLine {
  level: LogLevel;
}

export type EventPayloads = GeneratedEventPayloads;

export { EVENT_NAMES, type EventName };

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
  private made: Promise<void> = Promise.resolve();

  constructor(
    private readonly event: E,
    private readonly handler: (payload: EventPayloads[E]) => void,
    private readonly onFirstReader?: () => void,
    private readonly onLastReader?: () => void,
  ) {}

  get readerCount(): number {
    return this.readers;
  }

  // Settles once the readers' subscription is made, rejecting with the
  // shell's refusal: a reader that reads the state after it misses no push.
  attached(): Promise<void> {
    return this.made;
  }

  acquire(): Unsubscribe {
    this.readers += 1;
    if (this.readers === 1) {
      const held = holdSubscription<EventPayloads[E]>(this.event, this.handler);
      // Without the subscription the readers simply receive no pushes.
      held.made.catch(() => {});
      this.made = held.made;
      this.release = held.stop;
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
