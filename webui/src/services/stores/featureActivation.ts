// The counted activity of a feature store whose worker runs in the program
// (party finder, board game): the first user attaches the event listener,
// takes the current document in and turns the worker's connection on; later
// users only turn it on again; the last one's departure turns it off and
// detaches. A departure while the listener is still being attached leaves
// nothing behind.
//
// The users are the readers of the feature's event: the page's openings,
// not every view that draws the store (a page shown signed out draws the
// party finder without turning it on), so the store's own feed carries no
// event of its own.
import { SharedSubscription, type EventPayloads } from "../events";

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
  private readonly users: SharedSubscription<E>;
  // The state of this stretch of activity is still to be read: set by its
  // first user, taken by the first attach that gets past the preparation.
  private unread = false;
  private prepared: Promise<void> | null = null;

  constructor(private readonly options: FeatureActivationOptions<E>) {
    this.users = new SharedSubscription(
      options.event,
      (document) => options.accept(document),
      () => {
        this.unread = true;
      },
      () => {
        this.setActive(false);
        options.onIdle?.();
      },
    );
  }

  get active(): boolean {
    return this.users.readerCount > 0;
  }

  // Returns the matching deactivation, which counts once however often it
  // is called. `then` runs once the connection has been asked for, so what
  // it sends travels on that connection rather than opening one of its own.
  activate(then?: () => void): () => void {
    const leave = this.users.acquire();
    void this.attach().then(() => {
      if (this.active) then?.();
    });
    return leave;
  }

  private async attach(): Promise<void> {
    const { prepare } = this.options;
    if (prepare) {
      if (!this.prepared) this.prepared = prepare();
      await this.prepared;
    }
    if (!this.active) return;
    if (!this.unread) {
      this.setActive(true);
      return;
    }
    this.unread = false;
    const { name, readState, accept } = this.options;
    try {
      await this.users.attached();
    } catch (error) {
      console.error(`[${name}] subscribe failed:`, error);
    }
    if (!this.active) return;
    try {
      accept(await readState());
    } catch (error) {
      console.error(`[${name}] get state failed:`, error);
    }
    if (this.active) this.setActive(true);
  }

  private setActive(flag: boolean): void {
    this.options.setActive(flag).catch((error) => console.error(`[${this.options.name}] set active failed:`, error));
  }
}
