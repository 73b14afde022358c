// The match strip's arithmetic: the recorded events of a match on one
// scale, and where a selected clip sits among them. A clip that knows its
// offset in the match recording says so; one that does not is placed by
// lining its own event markers up with the match's events.
import { clipMatchEvents } from "../../../services/commands";
import type { ClipItem } from "../../../services/notices";
import type { MatchEventRow } from "../../../services/types/clips";

// The event kinds with their strip labels and colours; the editor's
// markers use the same colours.
export const EVENT_KINDS: Readonly<Record<string, { label: string; colour: string }>> = {
  kill: { label: "Kill", colour: "#dc2626" },
  death: { label: "Death", colour: "#64748b" },
  assist: { label: "Assist", colour: "#3b82f6" },
  ult: { label: "Ult", colour: "#a855f7" },
  parry: { label: "Parry", colour: "#14b8a6" },
  burst: { label: "Damage burst", colour: "#f59e0b" },
  rejuv: { label: "Rejuv secure", colour: "#ec4899" },
  manual: { label: "Manual clip", colour: "#69e799" },
};
export const MARKER_OPACITY = 0.95;
export const DIMMED_OPACITY = 0.25;

export const eventLabel = (kind: string) => (Object.hasOwn(EVENT_KINDS, kind) ? EVENT_KINDS[kind].label : kind);
export const eventColour = (kind: string) => (Object.hasOwn(EVENT_KINDS, kind) ? EVENT_KINDS[kind].colour : undefined);

// The strip ends a little after its last event.
export function stripEnd(events: readonly MatchEventRow[]): number {
  const last = events.reduce((max, event) => Math.max(max, Number(event.offset_ms) || 0), 1);
  return last * 1.02;
}

export interface ClipWindow {
  start: number;
  end: number;
}

// Milliseconds apart that still count as the same moment.
const MATCH_TOLERANCE_MS = 1500;

const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

export function clipWindow(clip: ClipItem, events: readonly MatchEventRow[]): ClipWindow | null {
  if (!finite(clip.duration) || clip.duration <= 0) return null;
  const length = clip.duration * 1000;
  if (finite(clip.matchOffsetS)) return { start: clip.matchOffsetS * 1000, end: clip.matchOffsetS * 1000 + length };

  const marks = clip.events
    .filter((mark) => typeof mark.type === "string" && mark.type !== "" && finite(mark.timestamp))
    .map((mark) => ({ type: mark.type as string, at: (mark.timestamp as number) * 1000 }));
  if (marks.length === 0) return null;
  const first = marks[0];
  const agrees = (start: number, mark: { type: string; at: number }) =>
    events.some((event) => event.kind === mark.type && Math.abs(event.offset_ms - (start + mark.at)) <= MATCH_TOLERANCE_MS);

  let best: number | null = null;
  let bestScore = 0;
  for (const event of events) {
    if (event.kind !== first.type) continue;
    const start = event.offset_ms - first.at;
    const score = marks.filter((mark) => agrees(start, mark)).length;
    if (best === null || score > bestScore) {
      best = start;
      bestScore = score;
    }
  }
  if (best === null || bestScore < Math.max(1, Math.ceil(0.6 * marks.length))) return null;
  return { start: Math.max(0, best), end: best + length };
}

export const insideWindow = (window: ClipWindow, offset: number) => offset >= window.start && offset <= window.end;

// One list per match for the whole run: concurrent strips of a match share
// the request, and a failed request is forgotten so a later strip retries.
export class MatchEventCache {
  private entries = new Map<string, MatchEventRow[] | Promise<MatchEventRow[]>>();

  constructor(private readonly fetch: (matchId: string) => Promise<MatchEventRow[]> = clipMatchEvents) {}

  loaded(matchId: string): MatchEventRow[] | undefined {
    const entry = this.entries.get(matchId);
    return Array.isArray(entry) ? entry : undefined;
  }

  load(matchId: string): Promise<MatchEventRow[]> {
    const entry = this.entries.get(matchId);
    if (entry) return Promise.resolve(entry);
    const request = this.fetch(matchId).then(
      (events) => {
        this.entries.set(matchId, events);
        return events;
      },
      (error) => {
        this.entries.delete(matchId);
        throw error;
      },
    );
    this.entries.set(matchId, request);
    return request;
  }
}

export const matchEventCache = new MatchEventCache();
