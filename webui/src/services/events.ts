// The program's events the interface listens to, with the payload types the
// interface reads. Payloads whose fields belong to a feature and whose
// records the program does not declare yet stay `unknown` here; the feature
// narrows them.
import { holdSubscription, subscribe, subscribeWhileMounted, type Unsubscribe } from "./bridge";
import { EVENT_NAMES, type EventName, type GeneratedEventPayloads, type TypedEventName } from "./generated/events";

export interface LogRecord {
  ts: number;
  level: "TRACE" | "DEBUG" | "INFO" | "WARN" | "ERROR";
  target: string;
  message: string;
}

// The payloads of the events whose records the program does not declare
// yet, as the interface reads them; every other event's payload type comes
// from the program's event table (generated/events.ts). An event the
// program types takes its type from there, and its line here must go (this
// module does not compile while it stays).
interface UntypedEventPayloads {
  // A user-facing status text or a structured log record.
  log: LogRecord | string;
}

type StaleUntypedPayload = Extract<keyof UntypedEventPayloads, TypedEventName>;
export const untypedPayloadsAreCurrent: [StaleUntypedPayload] extends [never] ? true : StaleUntypedPayload = true;

export type EventPayloads = {
  [E in EventName]: E extends keyof UntypedEventPayloads ? UntypedEventPayloads[E] : GeneratedEventPayloads[E];
};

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
