// The "Clips" panel of the highlights page: the library as cards, flat or
// grouped under their match with the match strip, only the rows near what
// the scroll area shows drawn; storage against the quota; manage mode with
// bulk delete. It shows the list the page hands it in the page's order.
import { Video } from "lucide-react";
import { useCallback, useLayoutEffect, useMemo, useRef, useState, type RefObject } from "react";

import { ErrorNotice, LoadingState } from "../../../components";
import { join } from "../../../look";
import type { Hero } from "../../../services/catalog";
import type { ClipItem } from "../../../services/notices";
import { currentUiScale } from "../../../services/scale";
import { useCollapse } from "../../../components/ControlPage";
import { ClipCard, type ViewMode } from "../card/ClipCard";
import type { ClipPatch } from "../card/useClipActions";
import type { ClipFilters, SortState } from "../filters/clipFilters";
import { GalleryHeader } from "./GalleryHeader";
import { GroupHeader } from "./GroupHeader";
import { columnsFor, galleryRows, type GalleryRow } from "./galleryRows";
import { groupClips } from "./grouping";
import { ManageBar } from "./ManageBar";
import { MatchTimelineStrip } from "./MatchTimelineStrip";
import type { StorageFigure } from "./storage";
import { useVirtualRows } from "./useVirtualRows";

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
  const groups = useMemo(() => (grouped ? groupClips(clips) : null), [grouped, clips]);
  const resetKey = JSON.stringify([props.sort, props.filters, viewMode, layout]);
  const { columns, scale } = useGridColumns(scrollArea, viewMode === "compact");
  const rows = useMemo(() => galleryRows(clips, groups, columns), [clips, groups, columns]);
  const virtual = useVirtualRows(scrollArea, rows, scale, `${viewMode}|${layout}|${columns}|${scale}`);

  // A new list starts at its top.
  const shownKey = useRef(resetKey);
  useLayoutEffect(() => {
    if (shownKey.current === resetKey) return;
    shownKey.current = resetKey;
    if (scrollArea.current) scrollArea.current.scrollTop = 0;
  }, [resetKey]);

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
      for (const id of ids) {
        if (tick) next.add(id);
        else next.delete(id);
      }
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
  const cardClass = join("clip-cards", viewMode === "compact" ? "is-compact" : "is-grid");
  const gridStyle = viewMode === "compact" ? undefined : { gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` };
  // Consecutive card rows of one group (or of the flat list) share one
  // container, whose cards are `columns` to a row. Its key is the group's,
  // so a scroll keeps the cards still in view and mounts only the new ones.
  const cardRun = (run: GalleryRow[], first: number, slim: boolean) => (
    <div key={`${run[0].group?.key ?? "flat"}:cards`} className={cardClass} style={gridStyle} data-first-row={first} data-columns={columns}>
      {run.flatMap((row) => row.clips.map((clip) => card(clip, slim)))}
    </div>
  );
  const drawn = () => {
    const out = [];
    let at = virtual.start;
    while (at < virtual.end) {
      const group = rows[at].group;
      const parts = [];
      if (rows[at].kind === "header" && group) {
        const selected = group.clips.find((clip) => clip.id === selectedClipId) ?? null;
        parts.push(
          <div key="h" className="clip-group__head" data-row={at}>
            <GroupHeader group={group} heroesById={heroesById} manageMode={manageMode} ticks={ticks} onTickGroup={tickGroup} />
            {group.matchId !== null && <MatchTimelineStrip matchId={group.matchId} selected={selected} />}
          </div>,
        );
        at += 1;
      }
      const first = at;
      while (at < virtual.end && rows[at].group === group && rows[at].kind !== "header") at += 1;
      if (at > first) parts.push(cardRun(rows.slice(first, at), first, group !== null));
      if (!group) out.push(...parts);
      else
        out.push(
          <section key={group.key} className="clip-group" data-match-id={group.matchId ?? undefined}>
            {parts}
          </section>,
        );
    }
    return (
      <div ref={virtual.content} className="clip-gallery__rows" style={{ paddingTop: virtual.before, paddingBottom: virtual.after }}>
        {out}
      </div>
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
  else body = drawn();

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

// A grid card's least width and the gap between cards, as the stylesheet
// has them (".clip-cards.is-grid"): room for the card's six actions.
const CARD_MIN = (scale: number) => 142 * scale + 14;
const CARD_GAP = (scale: number) => 10 * scale;

// How many cards fit across the scroll area (one a row in the list view),
// and the interface scale they are laid out at.
function useGridColumns(area: RefObject<HTMLDivElement | null>, compact: boolean) {
  const [shape, setShape] = useState({ columns: 1, scale: 1 });
  useLayoutEffect(() => {
    const element = area.current;
    if (!element) return;
    const measure = () => {
      const scale = currentUiScale();
      const style = getComputedStyle(element);
      const width = element.clientWidth - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0);
      const columns = compact ? 1 : columnsFor(width, CARD_MIN(scale), CARD_GAP(scale));
      setShape((current) => (current.columns === columns && current.scale === scale ? current : { columns, scale }));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [area, compact]);
  return shape;
}
