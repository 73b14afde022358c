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
import type { ViewMode } from "../card/ClipCard";
import type { ClipPatch } from "../card/useClipActions";
import type { ClipFilters, SortState } from "../filters/clipFilters";
import { GalleryHeader } from "./GalleryHeader";
import { GalleryRows } from "./GalleryRows";
import type { RowContext } from "./GalleryRowView";
import { columnsFor, galleryRows } from "./galleryRows";
import { groupClips } from "./grouping";
import { ManageBar } from "./ManageBar";
import type { StorageFigure } from "./storage";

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

  const { onSelectClip, onAddToEditor, onClipDeleted, onClipPatched } = props;
  const context = useMemo<RowContext>(
    () => ({
      heroesById,
      viewMode,
      columns,
      selectedClipId,
      reelIds,
      manageMode,
      ticks,
      onToggleTicked: toggleTick,
      onTickGroup: tickGroup,
      onSelectClip,
      onAddToEditor,
      onClipDeleted,
      onClipPatched,
    }),
    [heroesById, viewMode, columns, selectedClipId, reelIds, manageMode, ticks, toggleTick, tickGroup, onSelectClip, onAddToEditor, onClipDeleted, onClipPatched],
  );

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
  else body = <GalleryRows area={scrollArea} rows={rows} scale={scale} layout={`${viewMode}|${layout}|${columns}|${scale}`} context={context} />;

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
