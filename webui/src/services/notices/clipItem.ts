// The interface's normalised form of a stored clip record.
export interface ClipEvent {
  type: unknown;
  timestamp: unknown;
  offset: unknown;
}

export interface ClipItem {
  id: unknown;
  matchId: unknown;
  heroId: unknown;
  eventType: string;
  kind: "match" | "clip";
  timestamp: number;
  filePath?: string;
  thumbnailPath: string | null;
  duration: number | null;
  gameMode: unknown;
  matchMode: unknown;
  events: ClipEvent[];
  fileSizeBytes: number | null;
  impactScore: number | null;
  impactBreakdown: unknown;
  pinned: boolean;
  title: string | null;
  width: number | null;
  height: number | null;
  fps: number | null;
  matchOffsetS: number | null;
  audioTracks: unknown[] | null;
}

type Row = Record<string, unknown>;

const orNull = <T = unknown>(value: unknown): T | null => (value === undefined || value === null ? null : (value as T));

export function toClipItem(record: unknown): ClipItem | null {
  if (typeof record !== "object" || record === null || Array.isArray(record)) return null;
  const row = record as Row;
  const eventType = typeof row.event_type === "string" && row.event_type !== "" ? row.event_type : "manual";
  const events = Array.isArray(row.events)
    ? row.events.map((entry) => {
        const event = (typeof entry === "object" && entry !== null ? entry : {}) as Row;
        return { type: event.type, timestamp: event.timestamp, offset: event.timestamp };
      })
    : [];
  const item: ClipItem = {
    id: orNull(row.id),
    matchId: orNull(row.match_id),
    heroId: orNull(row.hero_id),
    eventType,
    kind: eventType === "match" ? "match" : "clip",
    timestamp: Number(row.created_at ?? row.timestamp ?? 0) || 0,
    thumbnailPath: orNull<string>(row.thumbnail_path),
    duration: orNull<number>(row.duration_s),
    gameMode: orNull(row.game_mode),
    matchMode: orNull(row.match_mode),
    events,
    fileSizeBytes: orNull<number>(row.file_size_bytes),
    impactScore: orNull<number>(row.impact_score),
    impactBreakdown: orNull(row.impact_breakdown),
    pinned: Boolean(row.pinned),
    title: orNull<string>(row.title),
    width: orNull<number>(row.width),
    height: orNull<number>(row.height),
    fps: orNull<number>(row.fps),
    matchOffsetS: orNull<number>(row.match_offset_s),
    audioTracks: Array.isArray(row.audio_tracks) ? row.audio_tracks : null,
  };
  if (row.file_path !== undefined && row.file_path !== null) item.filePath = row.file_path as string;
  return item;
}

export function toClipItems(records: unknown): ClipItem[] {
  if (!Array.isArray(records)) return [];
  return records.map(toClipItem).filter((item): item is ClipItem => item !== null);
}
