// The counted activity of a feature store whose worker runs in the program
// (party finder, board game): the first user attaches the event listener,
// takes the current document in and turns the worker's connection on; later
// users only turn it on again; the last one's departure turns it off and
// detaches. A departure while the listener is still being attached leaves
// nothing behind.
import { subscribe, type Unsubscribe } from "../bridge";
import type { EventPayloads } from "../events";

type FeatureEvent = "lfg" | "c4";

// The document is the program's record: its event's payload, which is also
// the reply of the feature's state read.
interface FeatureActivationOptions<E extends FeatureEvent> {
  event: E;
  // The store's name for console lines, "[Name] … failed:".
  name: string;
  readState: () => Promise<EventPayloads[E]>;
  setActive: (flag: boolean) => Promise<unknown>;
  accept: (document: EventPayloads[E]) => void;
  // Runs before the first activation of the run, once.
  prepare?: () => Promise<void>;
  // Runs when the last user has left.
  onIdle?: () => void;
}

export class FeatureActivation<E extends FeatureEvent> {
  private users = 0;
  private unlisten: Unsubscribe | null = null;
  private attaching = false;
  private prepared: Promise<void> | null = null;

  constructor(private readonly options: FeatureActivationOptions<E>) {}

  get active(): boolean {
    return this.users > 0;
  }

  // Returns the matching deactivation, which counts once however often it
  // is called. `then` runs once the connection has been asked for, so what
  // it sends travels on that connection rather than opening one of its own.
  activate(then?: () => void): () => void {
    this.users += 1;
    void this.attach().then(() => {
      if (this.users > 0) then?.();
    });
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.deactivate();
    };
  }

  private async attach(): Promise<void> {
    const { prepare } = this.options;
    if (prepare) {
      if (!this.prepared) this.prepared = prepare();
      await this.prepared;
    }
    if (this.users === 0) return;
    if (this.unlisten || this.attaching) {
      this.setActive(true);
      return;
    }
    this.attaching = true;
    const { event, name, readState, accept } = this.options;
    let unlisten: Unsubscribe | null = null;
    try {
      unlisten = await subscribe<EventPayloads[E]>(event, accept);
    } catch (error) {
      console.error(`[${name}] subscribe failed:`, error);
    }
    if (this.users > 0) {
      try {
        accept(await readState());
      } catch (error) {
        console.error(`[${name}] get state failed:`, error);
      }
    }
    this.attaching = false;
    if (this.users === 0) {
      unlisten?.();
      return;
    }
    this.unlisten = unlisten;
    this.setActive(true);
  }

  private deactivate(): void {
    if (this.users === 0) return;
    this.users -= 1;
    if (this.users > 0) return;
    this.setActive(false);
    this.unlisten?.();
    this.unlisten = null;
    this.options.onIdle?.();
  }

  private setActive(flag: boolean): void {
    this.options.setActive(flag).catch((error) => console.error(`[${this.options.name}] set active failed:`, error));
  }
}
