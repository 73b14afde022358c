// The console's log: up to 5000 records, newest last, kept outside React's
// state so that a flood of records costs an array push each; the drawer
// copies it at most five times a second.
import type { LogLevel, LogRecord } from "../services/events";
import type { UiLogLine } from "../services/generated/types";

export const RING_CAPACITY = 5000;
export const DRAWN_LINES = 500;
export const LEVELS = ["TRACE", "DEBUG", "INFO", "WARN", "ERROR"] as const satisfies readonly LogLevel[];
export type Level = (typeof LEVELS)[number];

export interface LogEntry extends LogRecord {
  id: number;
}

// Every `log` payload is a record: the log's own lines and the capture's
// status texts for the player ("Manual recording saved.", at INFO or WARN)
// alike. Only a line with one of the five levels enters the ring.
export function isLogRecord(line: UiLogLine): line is LogRecord {
  return (LEVELS as readonly string[]).includes(line.level);
}

export class LogRing {
  entries: LogEntry[] = [];
  private nextId = 0;
  // Set by every arrival, cleared by the drawer's refresh tick.
  fresh = false;

  push(record: LogRecord): void {
    this.entries.push({ ...record, id: this.nextId++ });
    if (this.entries.length > RING_CAPACITY) this.entries.splice(0, this.entries.length - RING_CAPACITY);
    this.fresh = true;
  }

  // Takes a `log` payload; false when its level is none of the five.
  take(payload: UiLogLine): boolean {
    if (!isLogRecord(payload)) return false;
    this.push(payload);
    return true;
  }

  clear(): void {
    this.entries = [];
    this.fresh = true;
  }

  get size(): number {
    return this.entries.length;
  }
}

export interface LogFilter {
  minLevel: Level;
  filter: string;
  exclude: string;
}

export function excludeTerms(exclude: string): string[] {
  return exclude
    .split(",")
    .map((term) => term.trim().toLowerCase())
    .filter((term) => term !== "");
}

export function entryMatcher({ minLevel, filter, exclude }: LogFilter): (entry: LogRecord) => boolean {
  const least = LEVELS.indexOf(minLevel);
  const wanted = filter.toLowerCase();
  const unwanted = excludeTerms(exclude);
  return (entry) => {
    if (LEVELS.indexOf(entry.level as Level) < least) return false;
    const text = `${entry.message} ${entry.target}`.toLowerCase();
    if (wanted && !text.includes(wanted)) return false;
    return !unwanted.some((term) => text.includes(term));
  };
}

const filterKey = ({ minLevel, filter, exclude }: LogFilter) => `${minLevel}\u0000${filter}\u0000${exclude}`;

// The drawer's matching entries, kept from one refresh to the next: a
// refresh tests only the records that arrived since the last one and lets
// go of those the ring dropped, so its cost follows the lines drawn and
// not the ring's size. A new filter or a cleared ring starts it afresh.
export class VisibleLog {
  private key: string | null = null;
  private matched: LogEntry[] = [];
  private head = 0; // matched[head..] are still in the ring
  private newestId = -1; // the newest entry already tested

  update(entries: readonly LogEntry[], filter: LogFilter): { count: number; lines: LogEntry[] } {
    const key = filterKey(filter);
    const oldest = entries.length ? entries[0].id : Infinity;
    const newest = entries.length ? entries[entries.length - 1].id : -1;
    if (key !== this.key || newest < this.newestId) {
      this.key = key;
      this.matched = [];
      this.head = 0;
      this.newestId = -1;
    }
    while (this.head < this.matched.length && this.matched[this.head].id < oldest) this.head += 1;
    if (this.head > 4096 && this.head * 2 > this.matched.length) {
      this.matched = this.matched.slice(this.head);
      this.head = 0;
    }
    let first = entries.length;
    while (first > 0 && entries[first - 1].id > this.newestId) first -= 1;
    const matches = entryMatcher(filter);
    for (let i = first; i < entries.length; i += 1) if (matches(entries[i])) this.matched.push(entries[i]);
    this.newestId = Math.max(this.newestId, newest);
    const from = Math.max(this.head, this.matched.length - DRAWN_LINES);
    return { count: this.matched.length - this.head, lines: this.matched.slice(from) };
  }
}

export const OWN_TARGET_PREFIX = "quillmarsh_rarivuzaz_lib::";
export const shortTarget = (target: string) =>
  target.startsWith(OWN_TARGET_PREFIX) ? target.slice(OWN_TARGET_PREFIX.length) : target;

// The whole ring, unfiltered, as the exported file holds it.
export function exportText(entries: readonly LogEntry[]): string {
  return JSON.stringify(entries, null, 2);
}
