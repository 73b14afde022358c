// Whether the services the interface depends on can be reached, as the
// requests it already makes find out: the product backend (every bridge
// read and the sign-in check), the public match-data and game-assets
// services, and the party finder's and board game's sockets. Nothing is
// asked for this alone; a service nobody has talked to yet is "unknown".
//
//   connectionStore.report("backend", outcome)   after every request
//   useConnections()                             the states, re-rendering
//   connectionStore.onBack("backend", fn)        when a service returns
import { useSyncExternalStore } from "react";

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

const INITIAL: Connections = {
  backend: { state: "unknown" },
  matchData: { state: "unknown" },
  party: { state: "unknown" },
  board: { state: "unknown" },
};

export class ConnectionStore {
  private states: Connections = INITIAL;
  private readonly listeners = new Set<() => void>();
  private readonly returns = new Map<ServiceName, Set<() => void>>();

  constructor(private readonly now: () => number = Date.now) {}

  current = (): Connections => this.states;

  listen = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  // `callback` runs each time the service answers again after it could not
  // be reached, so what failed meanwhile can be read again.
  onBack(service: ServiceName, callback: () => void): () => void {
    let set = this.returns.get(service);
    if (!set) this.returns.set(service, (set = new Set()));
    set.add(callback);
    return () => {
      set.delete(callback);
    };
  }

  report(service: ServiceName, outcome: Outcome): void {
    if (outcome.kind === "silent") return;
    const held = this.states[service];
    let next: Reachability;
    if (outcome.kind === "reachable") {
      // One success is enough; the time is not worth a redraw per request.
      if (held.state === "reachable") return;
      next = { state: "reachable", at: this.now() };
    } else {
      const since = held.state === "unreachable" ? held.since : this.now();
      const nextAttemptAt = outcome.nextAttemptAt ?? null;
      if (held.state === "unreachable" && held.error === outcome.error && held.nextAttemptAt === nextAttemptAt) return;
      next = { state: "unreachable", since, error: outcome.error, nextAttemptAt };
    }
    this.states = { ...this.states, [service]: next };
    for (const listener of Array.from(this.listeners)) listener();
    if (next.state === "reachable" && held.state === "unreachable")
      for (const callback of Array.from(this.returns.get(service) ?? [])) {
        try {
          callback();
        } catch (error) {
          console.error("[Connection] a return listener failed:", error);
        }
      }
  }

  // Nobody talks to the service any more (its page closed its socket): what
  // was last heard of it no longer holds, and nothing retries it.
  forget(service: ServiceName): void {
    if (this.states[service].state === "unknown") return;
    this.states = { ...this.states, [service]: { state: "unknown" } };
    for (const listener of Array.from(this.listeners)) listener();
  }

  // For tests.
  reset(): void {
    this.states = INITIAL;
    for (const listener of Array.from(this.listeners)) listener();
  }
}

export const connectionStore = new ConnectionStore();

export function useConnections(store: ConnectionStore = connectionStore): Connections {
  return useSyncExternalStore(store.listen, store.current, store.current);
}

export function useReachability(service: ServiceName, store: ConnectionStore = connectionStore): Reachability {
  return useSyncExternalStore(
    store.listen,
    () => store.current()[service],
    () => store.current()[service],
  );
}

export const isUnreachable = (reachability: Reachability): boolean => reachability.state === "unreachable";
