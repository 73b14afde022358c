// The pending saved-clip notices of the page, newest six at most, fed by
// one `clip_saved` subscription while any notice layer is mounted.
import { SharedSubscription } from "../events";
import { toClipItem, type ClipItem } from "./clipItem";

export interface QueuedClip {
  uid: number;
  item: ClipItem;
}

export const QUEUE_LIMIT = 6;

class ClipSavedQueue {
  private entries: QueuedClip[] = [];
  private nextUid = 1;
  private readonly listeners = new Set<() => void>();
  readonly subscription = new SharedSubscription("clip_saved", (payload) => this.push(payload));

  current = (): QueuedClip[] => this.entries;

  listen = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  // Match recordings are stored too, but they are no highlight.
  push(record: unknown): void {
    const item = toClipItem(record);
    if (!item || item.kind === "match" || item.eventType === "match") return;
    const next = [...this.entries, { uid: this.nextUid++, item }];
    this.set(next.length > QUEUE_LIMIT ? next.slice(next.length - QUEUE_LIMIT) : next);
  }

  remove(uid: number): void {
    this.set(this.entries.filter((entry) => entry.uid !== uid));
  }

  clear(): void {
    this.set([]);
  }

  private set(entries: QueuedClip[]): void {
    this.entries = entries;
    for (const listener of Array.from(this.listeners)) listener();
  }
}

export const clipSavedQueue = new ClipSavedQueue();
