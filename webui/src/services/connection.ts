// Whether the services the interface depends on can be reached, as the
// requests it already makes find out: the product backend (every bridge
// read and the sign-in check), the public match-data and game-assets
// services, and the party finder's and board game's sockets. A service
// nobody has talked to yet is "unknown".
//
// Finding out that a service is back is this store's job, not each page's:
// a request that failed for want of its service hands over a way to ask
// again (a read, never a send), and while the service stays unreachable the
// store repeats the latest such request, waiting longer after each failure
// (5, 10, 20, then every 30 s). The first answer, whoever gets it, turns
// the service reachable and tells every `onBack` listener, so each feature
// that failed reads again without a page change.
//
//   connectionStore.report("backend", outcome, retry)   after every request
//   useConnections()                                    the states, re-rendering
//   connectionStore.onBack("backend", fn)               when a service returns
import { FeedStore, useFeed, type Feed } from "./stores/feedStore";

export type ServiceName = "backend" | "matchData" | "party" | "board";
export const SERVICES: readonly ServiceName[] = ["backend", "matchData", "party", "board"];

export type Reachability =
  | { state: "unknown" }
  | { state: "reachable"; at: number }
  | { state: "unreachable"; since: number; error: string | null; nextAttemptAt: number | null };

export type Connections = Readonly<Record<ServiceName, Reachability>>;

// What one request says of its service: it answered (whatever it said), it
// could not be reached, or nothing about it (a refusal of our own).
export type Outcome =
  | { kind: "reachable" }
  | { kind: "unreachable"; error: string | null; nextAttemptAt?: number | null }
  | { kind: "silent" };

export const REACHED: Outcome = { kind: "reachable" };
export const SILENT: Outcome = { kind: "silent" };

// A gateway that answers for a service it cannot reach speaks for it.
const GATEWAY_STATUSES = new Set([502, 503, 504]);
// Refusals the program makes before anything leaves the machine.
const LOCAL_REFUSALS = ["not allow-listed", "not a backend path", "command channel unavailable"];

const textOf = (error: unknown): string =>
  typeof error === "string" ? error : error instanceof Error ? error.message : String(error ?? "");

// The program's HTTP bridge rejects with "HTTP {status}: {body}" when the
// service answered, and with the transport's own text when it did not.
export function outcomeOfFailure(error: unknown): Outcome {
  const text = textOf(error);
  const status = /^HTTP (\d{3})\b/.exec(text);
  if (status) return GATEWAY_STATUSES.has(Number(status[1])) ? { kind: "unreachable", error: text } : REACHED;
  if (LOCAL_REFUSALS.some((refusal) => text.includes(refusal))) return SILENT;
  return { kind: "unreachable", error: text === "" ? null : text };
}

// The waits before each repeat of a failed read while its service stays
// unreachable; the last one repeats. Within a minute of the service's
// return one repeat has found it, and an offline evening wakes the page
// twice a minute, not once a second.
export const RECOVERY_DELAYS_MS: readonly number[] = [5_000, 10_000, 20_000, 30_000];

// A request that may be made again to see whether its service answers:
// it reports its own outcome, as every request does.
export type Retry = () => Promise<unknown> | unknown;

interface Recovery {
  retry: Retry | null;
  timer: ReturnType<typeof setTimeout> | null;
  running: boolean;
  tries: number;
}

const INITIAL: Connections = {
  backend: { state: "unknown" },
  matchData: { state: "unknown" },
  party: { state: "unknown" },
  board: { state: "unknown" },
};

export class ConnectionStore {
  private readonly states = new FeedStore<Connections>(INITIAL);
  readonly feed: Feed<Connections> = this.states;
  // Per service, a count of its returns after it could not be reached,
  // which the `onBack` callbacks follow.
  private readonly returns = new Map<ServiceName, FeedStore<number>>();
  private readonly recoveries = new Map<ServiceName, Recovery>();

  constructor(private readonly now: () => number = Date.now) {}

  current = (): Connections => this.states.getSnapshot();

  private returnsOf(service: ServiceName): FeedStore<number> {
    let returns = this.returns.get(service);
    if (!returns) {
      returns = new FeedStore(0, { listenerFailed: (error) => console.error("[Connection] a return listener failed:", error) });
      this.returns.set(service, returns);
    }
    return returns;
  }

  // `callback` runs each time the service answers again after it could not
  // be reached, so what failed meanwhile can be read again.
  onBack(service: ServiceName, callback: () => void): () => void {
    return this.returnsOf(service).subscribe(callback);
  }

  // `retry`, with an unreachable outcome: the read to repeat until the
  // service answers (the latest one given is kept).
  report(service: ServiceName, outcome: Outcome, retry?: Retry): void {
    if (outcome.kind === "silent") return;
    const held = this.current()[service];
    let next: Reachability;
    if (outcome.kind === "reachable") {
      this.endRecovery(service);
      // One success is enough; the time is not worth a redraw per request.
      if (held.state === "reachable") return;
      next = { state: "reachable", at: this.now() };
    } else {
      this.armRecovery(service, retry ?? null);
      const since = held.state === "unreachable" ? held.since : this.now();
      const nextAttemptAt = outcome.nextAttemptAt ?? null;
      if (held.state === "unreachable" && held.error === outcome.error && held.nextAttemptAt === nextAttemptAt) return;
      next = { state: "unreachable", since, error: outcome.error, nextAttemptAt };
    }
    this.states.patch({ [service]: next });
    if (next.state === "reachable" && held.state === "unreachable") this.returns.get(service)?.update((count) => count + 1);
  }

  private recoveryOf(service: ServiceName): Recovery {
    let recovery = this.recoveries.get(service);
    if (!recovery) this.recoveries.set(service, (recovery = { retry: null, timer: null, running: false, tries: 0 }));
    return recovery;
  }

  // One repeat is due at a time; a failure during the wait only updates
  // what will be asked.
  private armRecovery(service: ServiceName, retry: Retry | null): void {
    const recovery = this.recoveryOf(service);
    if (retry) recovery.retry = retry;
    if (recovery.retry === null || recovery.timer !== null || recovery.running) return;
    const delay = RECOVERY_DELAYS_MS[Math.min(recovery.tries, RECOVERY_DELAYS_MS.length - 1)];
    recovery.timer = setTimeout(() => void this.recover(service), delay);
  }

  private async recover(service: ServiceName): Promise<void> {
    const recovery = this.recoveryOf(service);
    recovery.timer = null;
    const retry = recovery.retry;
    if (retry === null || this.current()[service].state !== "unreachable") return;
    recovery.tries += 1;
    recovery.running = true;
    try {
      await retry();
    } catch (error) {
      console.error("[Connection] a retry failed:", error);
    } finally {
      recovery.running = false;
    }
    if (this.current()[service].state === "unreachable") this.armRecovery(service, null);
  }

  private endRecovery(service: ServiceName): void {
    const recovery = this.recoveries.get(service);
    if (!recovery) return;
    if (recovery.timer !== null) clearTimeout(recovery.timer);
    this.recoveries.delete(service);
  }

  // Nobody talks to the service any more (its page closed its socket): what
  // was last heard of it no longer holds, and nothing retries it.
  forget(service: ServiceName): void {
    this.endRecovery(service);
    if (this.current()[service].state === "unknown") return;
    this.states.patch({ [service]: { state: "unknown" } });
  }

  // For tests.
  reset(): void {
    for (const service of SERVICES) this.endRecovery(service);
    this.states.set(INITIAL);
  }
}

export const connectionStore = new ConnectionStore();

export function useConnections(store: ConnectionStore = connectionStore): Connections {
  return useFeed(store.feed);
}

export function useReachability(service: ServiceName, store: ConnectionStore = connectionStore): Reachability {
  return useFeed(store.feed, (states) => states[service]);
}

export const isUnreachable = (reachability: Reachability): boolean => reachability.state === "unreachable";
