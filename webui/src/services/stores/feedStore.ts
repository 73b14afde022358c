// One value the interface shows and the readers that follow it: every
// process-wide store and page model keeps its state in one of these.
//
//   new FeedStore(initial)                 a value; `set`, `update`, `patch`
//   .fedBy(event, take)                    fed by a program event
//   useFeed(feed) / useFeed(feed, select)  the value (or a part), re-rendering
//   feed.hold()                            a reader that draws nothing
//
// A reader subscribes (a component, through `useFeed`) or holds the feed (a
// panel that turns a worker on, say). A feed fed by a program event attaches
// the event with its first reader and detaches it with its last, so nothing
// listens while nobody reads, and a push that comes after the last reader
// left changes nothing. A value equal to the one held notifies nobody.
import { useCallback, useRef, useSyncExternalStore } from "react";

import type { Unsubscribe } from "../bridge";
import { SharedSubscription, type EventName, type EventPayloads } from "../events";

// What a reader sees of a feed: the shape `useSyncExternalStore` takes.
export interface Feed<T> {
  getSnapshot(): T;
  subscribe(listener: () => void): Unsubscribe;
}

export interface FeedOptions<T> {
  // When two values are the same one; Object.is unless given.
  same?: (a: T, b: T) => boolean;
  // A listener that throws is handed here and the others still hear of the
  // change; without it the throw reaches whoever set the value.
  listenerFailed?: (error: unknown) => void;
}

interface Source {
  readonly readerCount: number;
  acquire(): Unsubscribe;
  attached(): Promise<void>;
}

export class FeedStore<T> implements Feed<T> {
  private value: T;
  private readonly listeners = new Set<() => void>();
  private holders = 0;
  private source: Source | null = null;
  private readonly same: (a: T, b: T) => boolean;
  private readonly listenerFailed: ((error: unknown) => void) | undefined;

  constructor(initial: T, options: FeedOptions<T> = {}) {
    this.value = initial;
    this.same = options.same ?? Object.is;
    this.listenerFailed = options.listenerFailed;
  }

  // The program event whose payloads `take` turns into the value. Given
  // once, before the first reader.
  fedBy<E extends EventName>(event: E, take: (payload: EventPayloads[E]) => void): this {
    if (this.source) throw new Error(`this feed is fed already; "${event}" cannot feed it too`);
    this.source = new SharedSubscription(event, take);
    return this;
  }

  readonly getSnapshot = (): T => this.value;

  // Each call is a reader of its own, even with a listener given before;
  // its unsubscribe counts once however often it is called.
  readonly subscribe = (listener: () => void): Unsubscribe => {
    const entry = () => listener();
    this.listeners.add(entry);
    const leave = this.source?.acquire();
    let left = false;
    return () => {
      if (left) return;
      left = true;
      this.listeners.delete(entry);
      leave?.();
    };
  };

  // A reader that keeps the feed fed without being told of changes.
  hold(): Unsubscribe {
    this.holders += 1;
    const leave = this.source?.acquire();
    let left = false;
    return () => {
      if (left) return;
      left = true;
      this.holders -= 1;
      leave?.();
    };
  }

  get readerCount(): number {
    return this.listeners.size + this.holders;
  }

  // Settles once the event's subscription for the present readers is made
  // (rejecting with the shell's refusal): what is read after it misses no
  // push. Settled at once for a feed no event feeds.
  attached(): Promise<void> {
    return this.source?.attached() ?? Promise.resolve();
  }

  // True when the value changed, and then every listener has heard of it.
  set(next: T): boolean {
    if (this.same(this.value, next)) return false;
    this.value = next;
    for (const listener of Array.from(this.listeners)) {
      if (!this.listenerFailed) {
        listener();
        continue;
      }
      try {
        listener();
      } catch (error) {
        this.listenerFailed(error);
      }
    }
    return true;
  }

  update(change: (current: T) => T): boolean {
    return this.set(change(this.value));
  }

  // For a record: the members given replace the held ones. Nothing changes,
  // and nobody hears of it, while every member given is the one held; a
  // reply that is no record at all (null where the program should have sent
  // a document) gives no member.
  patch(change: Partial<T> | null | undefined): boolean {
    if (change === null || change === undefined) return false;
    const held = this.value;
    const members = Object.keys(change) as (keyof T)[];
    if (members.every((member) => Object.is(change[member], held[member]))) return false;
    return this.set({ ...held, ...change });
  }
}

// The feed's value, or the part `select` picks of it; re-renders only when
// that changes (compared with Object.is, so `select` should answer a
// primitive or a part the value keeps).
export function useFeed<T>(feed: Feed<T>): T;
export function useFeed<T, S>(feed: Feed<T>, select: (value: T) => S): S;
export function useFeed<T, S>(feed: Feed<T>, select?: (value: T) => S): T | S {
  const selectRef = useRef(select);
  selectRef.current = select;
  const read = useCallback(() => {
    const value = feed.getSnapshot();
    return selectRef.current ? selectRef.current(value) : value;
  }, [feed]);
  return useSyncExternalStore(feed.subscribe, read, read);
}
