// The pending saved-clip notices of the page, newest six at most, fed by
// one `clip_saved` subscription while any notice layer reads them.
import { FeedStore, type Feed } from "../stores/feedStore";
import { toClipItem, type ClipItem } from "./clipItem";

export interface QueuedClip {
  uid: number;
  item: ClipItem;
}

export const QUEUE_LIMIT = 6;

class ClipSavedQueue {
  private nextUid = 1;
  private readonly entries = new FeedStore<QueuedClip[]>([]).fedBy("clip_saved", (payload) => this.push(payload));
  readonly feed: Feed<QueuedClip[]> = this.entries;

  current = (): QueuedClip[] => this.entries.getSnapshot();

  // Match recordings are stored too, but they are no highlight.
  push(record: unknown): void {
    const item = toClipItem(record);
    if (!item || item.kind === "match" || item.eventType === "match") return;
    const next = [...this.current(), { uid: this.nextUid++, item }];
    this.entries.set(next.length > QUEUE_LIMIT ? next.slice(next.length - QUEUE_LIMIT) : next);
  }

  remove(uid: number): void {
    this.entries.set(this.current().filter((entry) => entry.uid !== uid));
  }

  clear(): void {
    this.entries.set([]);
  }
}

export const clipSavedQueue = new ClipSavedQueue();
