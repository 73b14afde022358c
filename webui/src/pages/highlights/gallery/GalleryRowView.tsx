// One drawn row of the gallery at its place in the list: a match group's
// header with its strip, or a row of cards. A row draws again only when its
// own row or place, or the gallery's shared state, changes: a scroll that
// draws a new row leaves the others be.
import { memo } from "react";

import { join } from "../../../look";
import type { Hero } from "../../../services/catalog";
import type { ClipItem } from "../../../services/notices";
import { ClipCard, type ViewMode } from "../card/ClipCard";
import type { ClipPatch } from "../card/useClipActions";
import type { GalleryRow } from "./galleryRows";
import { GroupHeader } from "./GroupHeader";
import { MatchTimelineStrip } from "./MatchTimelineStrip";

// What every row draws with, the same object while none of it changes.
export interface RowContext {
  heroesById: Readonly<Record<number, Hero>>;
  viewMode: ViewMode;
  columns: number;
  selectedClipId: number | null;
  reelIds: ReadonlySet<number>;
  manageMode: boolean;
  ticks: ReadonlySet<number>;
  onToggleTicked: (id: number) => void;
  onTickGroup: (ids: number[], tick: boolean) => void;
  onSelectClip: (id: number) => void;
  onAddToEditor: (clip: ClipItem) => void;
  onClipDeleted: (id: number) => void;
  onClipPatched: (id: number, patch: ClipPatch) => void;
}

function GalleryRowDrawn({ row, index, top, last, context, measured }: {
  row: GalleryRow;
  index: number;
  top: number;
  // The list's last row, which has no gap after it.
  last: boolean;
  context: RowContext;
  measured: (element: HTMLElement | null) => (() => void) | void;
}) {
  const { group } = row;
  if (row.kind === "header" && group) {
    const selected = group.clips.find((clip) => clip.id === context.selectedClipId) ?? null;
    return (
      <section
        ref={measured}
        className={join("clip-gallery__row", "clip-group", last && "is-last")}
        data-row={index}
        data-group={group.key}
        data-match-id={group.matchId ?? undefined}
        style={{ top }}
      >
        <GroupHeader group={group} heroesById={context.heroesById} manageMode={context.manageMode} ticks={context.ticks} onTickGroup={context.onTickGroup} />
        {group.matchId !== null && <MatchTimelineStrip matchId={group.matchId} selected={selected} />}
      </section>
    );
  }
  const compact = context.viewMode === "compact";
  return (
    <div
      ref={measured}
      className={join("clip-gallery__row", "clip-cards", compact ? "is-compact" : "is-grid", row.kind === "cards-end" && "is-group-end", last && "is-last")}
      data-row={index}
      data-group={group?.key}
      style={{ top, gridTemplateColumns: compact ? undefined : `repeat(${context.columns}, minmax(0, 1fr))` }}
    >
      {row.clips.map((clip) => {
        const id = clip.id as number;
        return (
          <ClipCard
            key={id}
            clip={clip}
            hero={typeof clip.heroId === "number" ? context.heroesById[clip.heroId] : undefined}
            viewMode={context.viewMode}
            slim={group !== null}
            selected={id === context.selectedClipId}
            inEditor={context.reelIds.has(id)}
            manageMode={context.manageMode}
            ticked={context.ticks.has(id)}
            onToggleTicked={context.onToggleTicked}
            onSelect={context.onSelectClip}
            onAddToEditor={context.onAddToEditor}
            onDeleted={context.onClipDeleted}
            onPatched={context.onClipPatched}
          />
        );
      })}
    </div>
  );
}

export const GalleryRowView = memo(GalleryRowDrawn);
