// The event monitor's channels and its bounded list, newest first.
export const MONITOR_LIMIT = 500;

export interface Channel {
  id: string;
  highVolume: boolean;
  description: string;
}

export const CHANNELS: readonly Channel[] = [
  { id: "live_event", highVolume: false, description: "discrete in-match event: kill/death/assist/pause/match_start/end (DiscreteEvent)" },
  { id: "live", highVolume: true, description: "pushed live snapshot, every tick in-match (LiveSnapshot)" },
  { id: "match_ended", highVolume: false, description: "match finished (MatchEndInfo)" },
  { id: "match_metadata_cached", highVolume: false, description: "instant metadata capture done ({match_id})" },
  { id: "match_enriched", highVolume: false, description: "a progressive backfill piece landed ({match_id, what})" },
  { id: "walk_report", highVolume: true, description: "entity walk result (every poll tick)" },
  { id: "status", highVolume: true, description: "reader/process health (every poll tick)" },
  { id: "log", highVolume: true, description: "tracing log record (high volume)" },
];

export const initialChannels = (): Set<string> => new Set(CHANNELS.filter((c) => !c.highVolume).map((c) => c.id));

export interface MonitorEntry {
  n: number;
  at: number;
  channel: string;
  payload: unknown;
}

export function admit(list: readonly MonitorEntry[], entry: MonitorEntry): MonitorEntry[] {
  const next = [entry, ...list];
  if (next.length > MONITOR_LIMIT) next.length = MONITOR_LIMIT;
  return next;
}
