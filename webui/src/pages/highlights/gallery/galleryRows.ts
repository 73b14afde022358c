// The gallery as rows, the unit it draws and skips: in the grouped layout a
// group's header (with its match strip) and then its cards, `columns` to a
// row; in the flat layout the cards alone. A row's kind says which rows are
// alike in height, so one measured row stands in for the others of its kind.
import type { ClipItem } from "../../../services/notices";
import type { ClipGroup } from "./grouping";

export type RowKind = "header" | "cards" | "cards-end";

export interface GalleryRow {
  key: string;
  kind: RowKind;
  // The group the row belongs to; null in the flat layout.
  group: ClipGroup | null;
  // The row's cards (none for a header), and the place of the first of them
  // among its group's (or the list's) cards.
  clips: readonly ClipItem[];
  from: number;
}

function cardRows(clips: readonly ClipItem[], columns: number, group: ClipGroup | null, prefix: string): GalleryRow[] {
  const rows: GalleryRow[] = [];
  for (let from = 0; from < clips.length; from += columns) {
    const last = from + columns >= clips.length;
    rows.push({
      key: `${prefix}:${from}`,
      kind: last && group ? "cards-end" : "cards",
      group,
      clips: clips.slice(from, from + columns),
      from,
    });
  }
  return rows;
}

export function galleryRows(clips: readonly ClipItem[], groups: readonly ClipGroup[] | null, columns: number): GalleryRow[] {
  const across = Math.max(1, Math.floor(columns));
  if (!groups) return cardRows(clips, across, null, "c");
  const rows: GalleryRow[] = [];
  for (const group of groups) {
    rows.push({ key: `${group.key}:h`, kind: "header", group, clips: [], from: 0 });
    rows.push(...cardRows(group.clips, across, group, group.key));
  }
  return rows;
}

// How many cards of `min` px fit across `width` px with `gap` px between
// them, as the grid's auto-fill lays them out.
export function columnsFor(width: number, min: number, gap: number): number {
  if (!(width > 0) || !(min > 0)) return 1;
  return Math.max(1, Math.floor((width + gap) / (min + gap)));
}
