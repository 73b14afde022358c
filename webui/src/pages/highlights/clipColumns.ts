// The library as `clip_list_compact` sends it, read into the `ClipItem`s
// the page holds: the same items `toClipItems` makes of `clip_list`'s
// records, from one array per field instead of one object per clip, so a
// library of tens of thousands of clips arrives in a few megabytes and is
// read in one pass.
import type { ClipEvent, ClipItem } from "../../services/notices";
import type { ClipColumns } from "../../services/types/clips";

type Cells = readonly unknown[];
type Doc = Partial<Record<keyof ClipColumns, unknown>>;

const cells = (doc: Doc, name: keyof ClipColumns): Cells => {
  const column = doc[name];
  return Array.isArray(column) ? column : [];
};
const orNull = <T>(value: unknown): T | null => (value === undefined || value === null ? null : (value as T));

// Flat quadruples of key, label, detail and a number, as the record has them.
function quads(texts: Cells, flat: unknown, last: "points" | "factor"): Record<string, unknown>[] {
  const out: Record<string, unknown>[] = [];
  if (!Array.isArray(flat)) return out;
  for (let k = 0; k + 3 < flat.length; k += 4) {
    const entry: Record<string, unknown> = { key: texts[flat[k] as number], label: texts[flat[k + 1] as number] };
    if (flat[k + 2] !== null) entry.detail = texts[flat[k + 2] as number];
    entry[last] = flat[k + 3];
    out.push(entry);
  }
  return out;
}

function breakdownOf(texts: Cells, cell: unknown): unknown {
  if (!Array.isArray(cell)) return null;
  const [factors, base, multiplier, label, modifiers, total] = cell;
  const out: Record<string, unknown> = { factors: quads(texts, factors, "points"), base, multiplier };
  if (label !== null && label !== undefined) out.multiplier_label = texts[label as number];
  out.modifiers = quads(texts, modifiers, "factor");
  out.total = total;
  return out;
}

function eventsOf(texts: Cells, cell: unknown): ClipEvent[] {
  const out: ClipEvent[] = [];
  if (!Array.isArray(cell)) return out;
  for (let k = 0; k + 1 < cell.length; k += 2) {
    const type = texts[cell[k] as number];
    out.push({ type, timestamp: cell[k + 1], offset: cell[k + 1] });
  }
  return out;
}

export function clipItemsFromColumns(reply: unknown): ClipItem[] {
  if (typeof reply !== "object" || reply === null || Array.isArray(reply)) return [];
  const doc = reply as Doc;
  const texts = cells(doc, "texts");
  const text = (at: unknown): string | null => (typeof at === "number" ? (texts[at] as string) ?? null : null);
  const path = (dir: unknown, name: unknown): string | null => {
    const folder = text(dir);
    return folder === null ? null : folder + (text(name) ?? "");
  };
  const [id, matchId, heroId, eventType, createdAt, fileDir, fileName, durationS, gameMode, thumbDir, thumbName] = (
    ["id", "matchId", "heroId", "eventType", "createdAt", "fileDir", "fileName", "durationS", "gameMode", "thumbDir", "thumbName"] as const
  ).map((name) => cells(doc, name));
  const [events, fileSizeBytes, impactScore, impactBreakdown, pinned, title, width, height, fps, matchOffsetS, matchMode, audioTracks] = (
    ["events", "fileSizeBytes", "impactScore", "impactBreakdown", "pinned", "title", "width", "height", "fps", "matchOffsetS", "matchMode", "audioTracks"] as const
  ).map((name) => cells(doc, name));

  const items: ClipItem[] = new Array(id.length);
  for (let i = 0; i < id.length; i += 1) {
    const type = text(eventType[i]);
    const kind = type !== null && type !== "" ? type : "manual";
    const tracks = audioTracks[i];
    const item: ClipItem = {
      id: orNull(id[i]),
      matchId: text(matchId[i]),
      heroId: orNull(heroId[i]),
      eventType: kind,
      kind: kind === "match" ? "match" : "clip",
      timestamp: Number(createdAt[i] ?? 0) || 0,
      thumbnailPath: path(thumbDir[i], thumbName[i]),
      duration: orNull(durationS[i]),
      gameMode: text(gameMode[i]),
      matchMode: text(matchMode[i]),
      events: eventsOf(texts, events[i]),
      fileSizeBytes: orNull(fileSizeBytes[i]),
      impactScore: orNull(impactScore[i]),
      impactBreakdown: breakdownOf(texts, impactBreakdown[i]),
      pinned: Boolean(pinned[i]),
      title: text(title[i]),
      width: orNull(width[i]),
      height: orNull(height[i]),
      fps: orNull(fps[i]),
      matchOffsetS: orNull(matchOffsetS[i]),
      audioTracks: Array.isArray(tracks) ? tracks.map(text) : null,
    };
    const file = path(fileDir[i], fileName[i]);
    if (file !== null) item.filePath = file;
    items[i] = item;
  }
  return items;
}
