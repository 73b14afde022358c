// The "Clips" panel of the highlights page: the library as cards, flat or
// grouped under their match with the match strip, drawn 40 at a time as
// the user scrolls; storage against the quota; manage mode with bulk
// delete. It shows the list the page hands it in the page's order.
import { Video } from "lucide-react";
import { useCallback, useMemo, useRef, useState } from "react";

import { ErrorNotice, LoadingState } from "../../../components";
import { join } from "../../../look";
import type { Hero } from "../../../services/catalog";
import type { ClipItem } from "../../../services/notices";
import { useCollapse } from "../../../components/ControlPage";
import { ClipCard, type ViewMode } from "../card/ClipCard";
import type { ClipPatch } from "../card/useClipActions";
import type { ClipFilters, SortState } from "../filters/clipFilters";
import { GalleryHeader } from "./GalleryHeader";
import { GroupHeader } from "./GroupHeader";
import { groupClips, groupsWithin, type ClipGroup } from "./grouping";
import { ManageBar } from "./ManageBar";
import { MatchTimelineStrip } from "./MatchTimelineStrip";
import type { StorageFigure } from "./storage";
import { useRenderLimit } from "./useRenderLimit";

export type GalleryLayout = "grouped" | "flat";

export interface ClipGalleryProps {
  // The library after the page's filtering and sorting.
  clips: ClipItem[];
  // What the header counts, when more than the list holds yet.
  count?: number;
  loading: boolean;
  // The rejection of the library's first read, shown instead of the cards.
  error?: unknown;
  onRetry?: () => void;
  heroesById: Readonly<Record<number, Hero>>;
  storage: StorageFigure;
  sort: SortState;
  filters: ClipFilters;
  filtersActive: boolean;
  viewMode: ViewMode;
  layout: GalleryLayout;
  selectedClipId: number | null;
  reelIds: ReadonlySet<number>;
  filterPanelOpen: boolean;
  onFilterPanelToggle: () => void;
  onFilterPanelClose: () => void;
  onViewModeChange: (mode: ViewMode) => void;
  onSelectClip: (id: number) => void;
  onAddToEditor: (clip: ClipItem) => void;
  onClipDeleted: (id: number) => void;
  onClipPatched: (id: number, patch: ClipPatch) => void;
  // The ids sent for deletion and how many the program deleted.
  onClipsDeleted: (ids: number[], deleted: number) => void;
}

const noTicks: ReadonlySet<number> = new Set();

export function ClipGallery(props: ClipGalleryProps) {
  const { clips, loading, error, heroesById, viewMode, layout, selectedClipId, reelIds } = props;
  const collapse = useCollapse();
  const [manageMode, setManageMode] = useState(false);
  const [ticks, setTicks] = useState<ReadonlySet<number>>(noTicks);
  const scrollArea = useRef<HTMLDivElement | null>(null);

  const grouped = layout === "grouped";
  const groups = useMemo(() => (grouped ? groupClips(clips) : []), [grouped, clips]);
  const resetKey = JSON.stringify([props.sort, props.filters, viewMode, layout]);
  const cardsWithin = (limit: number) => (grouped ? groupsWithin(groups, limit).cards : Math.min(clips.length, limit));
  const limit = useRenderLimit(scrollArea, resetKey, cardsWithin, clips.length);
  const visibleGroups = grouped ? groupsWithin(groups, limit).groups : null;
  const visibleClips = grouped ? null : clips.slice(0, limit);

  const toggleTick = useCallback((id: number) => {
    setTicks((current) => {
      const next = new Set(current);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  }, []);
  const tickGroup = useCallback((ids: number[], tick: boolean) => {
    setTicks((current) => {
      const next = new Set(current);
      for (const id of ids) tick ? next.add(id) : next.delete(id);
      return next;
    });
  }, []);
  const leaveManageMode = useCallback(() => {
    setManageMode(false);
    setTicks(noTicks);
  }, []);
  const toggleCollapse = () => {
    if (!collapse.collapsed) props.onFilterPanelClose();
    collapse.toggle();
  };

  const card = (clip: ClipItem, slim: boolean) => {
    const id = clip.id as number;
    return (
      <ClipCard
        key={String(clip.id)}
        clip={clip}
        hero={typeof clip.heroId === "number" ? heroesById[clip.heroId] : undefined}
        viewMode={viewMode}
        slim={slim}
        selected={id === selectedClipId}
        inEditor={reelIds.has(id)}
        manageMode={manageMode}
        ticked={ticks.has(id)}
        onToggleTicked={toggleTick}
        onSelect={props.onSelectClip}
        onAddToEditor={props.onAddToEditor}
        onDeleted={props.onClipDeleted}
        onPatched={props.onClipPatched}
      />
    );
  };
  const cardList = (list: ClipItem[], slim: boolean) => (
    <div className={join("clip-cards", viewMode === "compact" ? "is-compact" : "is-grid")}>{list.map((clip) => card(clip, slim))}</div>
  );
  const group = (entry: ClipGroup) => {
    const selected = entry.clips.find((clip) => clip.id === selectedClipId) ?? null;
    return (
      <section key={entry.key} className="clip-group" data-match-id={entry.matchId ?? undefined}>
        <GroupHeader group={entry} heroesById={heroesById} manageMode={manageMode} ticks={ticks} onTickGroup={tickGroup} />
        {entry.matchId !== null && <MatchTimelineStrip matchId={entry.matchId} selected={selected} />}
        {cardList(entry.clips, true)}
      </section>
    );
  };

  let body;
  if (loading) body = <LoadingState label="Loading clips…" />;
  else if (error !== undefined) body = <ErrorNotice error={error} onRetry={props.onRetry} />;
  else if (clips.length === 0)
    body = (
      <div className="state state--empty gallery-empty">
        <Video aria-hidden="true" />
        <div className="state__title">No Clips Found</div>
        <div className="state__text">
          {props.filtersActive
            ? "No clips match your filters. Try different filters or capture some highlights!"
            : "Capture some highlights during your matches and they will appear here."}
        </div>
      </div>
    );
  else body = visibleGroups ? visibleGroups.map(group) : cardList(visibleClips!, false);

  return (
    <section className={join("panel", "clip-gallery", "gallery-panel", collapse.classes)} aria-label="Clips">
      <GalleryHeader
        shown={Math.max(props.count ?? 0, clips.length)}
        loading={loading}
        storage={props.storage}
        collapse={collapse}
        manageMode={manageMode}
        filtersActive={props.filtersActive}
        filterPanelOpen={props.filterPanelOpen}
        viewMode={viewMode}
        onCollapseToggle={toggleCollapse}
        onManageToggle={() => (manageMode ? leaveManageMode() : setManageMode(true))}
        onFilterToggle={props.onFilterPanelToggle}
        onViewModeChange={props.onViewModeChange}
      />
      {manageMode && !collapse.collapsed && (
        <ManageBar
          clips={clips}
          ticks={ticks}
          onTicksChange={setTicks}
          onExit={leaveManageMode}
          onDeleted={(ids, deleted) => {
            props.onClipsDeleted(ids, deleted);
            leaveManageMode();
          }}
        />
      )}
      <div ref={scrollArea} className="panel__content clip-gallery__body">
        {body}
      </div>
    </section>
  );
}
