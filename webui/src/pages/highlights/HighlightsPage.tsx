// The highlights page at "/highlights": the clip gallery, the editor
// column (with the filter panel laid over it while open) and the tower
// slot. The page owns the library, the filters and sort, the gallery
// layout, the presets, the repair and the editor's selection and reel.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ComponentType } from "react";
import { useLocation } from "react-router";

import { PageGrid } from "../../components/PageGrid";
import { useHeroes, useHeroesById } from "../../services/catalog";
import { UserPreferences, type PreferenceStore } from "../../services/prefs";
import { currentUiScale } from "../../services/scale";
import type { ClipPatch } from "./card/useClipActions";
import { EditorSection } from "./editor/EditorSection";
import { useMixerState } from "./editor/mixer/useMixerState";
import type { EditorColumnProps, EditorRoom } from "./editorColumn";
import { filtersActive } from "./filters/clipFilters";
import { ClipFilterPanel } from "./filters/ClipFilterPanel";
import { useRepair } from "./filters/useRepair";
import { ClipGallery } from "./gallery/ClipGallery";
import { storageFigure } from "./gallery/storage";
import { highlightsRun, useClipLibrary, type HighlightsRun } from "./useClipLibrary";
import { useClipView } from "./useClipView";
import { useEditorProject } from "./useEditorProject";
import { linkedClipId, useEditorState } from "./useEditorState";
import "./highlights.css";

export type PageLayout = "wide" | "stacked" | "narrow" | "tiny";

// By the width of the page's own area: side by side above 1100 px; the
// gallery above the editor, the tower slot beside them, while the editor
// has its least width; below that the gallery alone with the chosen clip's
// preview under it, where the editor says how wide a window it needs; no
// tower slot from 600 px.
const STACKED_AT = 1100;
const TINY_AT = 600;
// The editor's least width at an interface scale of 1: narrower, the
// parts of its timeline's header run into each other. Around it the page
// adds its padding and the gap to the tower slot (scaled, as the editor
// is) and the slot itself, 160 px at every scale.
const EDITOR_MIN = 440;
const AROUND_EDITOR = 36;
const TOWER_WIDTH = 160;

// The page's least width that holds the editor, with the tower slot beside
// it or without.
export const editorPageMinimum = (scale: number, tower = true) =>
  Math.ceil((EDITOR_MIN + AROUND_EDITOR) * scale + (tower ? TOWER_WIDTH : 0));

export function pageLayout(width: number, scale = 1): PageLayout {
  if (width <= 0 || width > STACKED_AT) return "wide";
  if (width <= TINY_AT) return "tiny";
  return width >= editorPageMinimum(scale) ? "stacked" : "narrow";
}

// Whether the editor fits the page, and else the window's width at which
// it would: what lies beside the page (the navigation) stays as wide while
// the scale holds, as it does below the default window's width.
export function editorRoom(width: number, windowWidth: number, scale: number): EditorRoom {
  const layout = pageLayout(width, scale);
  const least = layout === "tiny" ? editorPageMinimum(scale, false) : editorPageMinimum(scale);
  if (layout === "wide" || width >= least) return { fits: true, windowMinimum: 0 };
  return { fits: false, windowMinimum: least + Math.max(0, Math.ceil(windowWidth - width)) };
}

function usePageLayout() {
  const root = useRef<HTMLDivElement | null>(null);
  const [shape, setShape] = useState<{ layout: PageLayout; room: EditorRoom }>({ layout: "wide", room: { fits: true, windowMinimum: 0 } });
  useLayoutEffect(() => {
    const element = root.current;
    if (!element) return;
    const measure = () => {
      const width = element.getBoundingClientRect().width;
      const scale = currentUiScale();
      const layout = pageLayout(width, scale);
      const room = editorRoom(width, window.innerWidth, scale);
      setShape((current) =>
        current.layout === layout && current.room.fits === room.fits && current.room.windowMinimum === room.windowMinimum
          ? current
          : { layout, room },
      );
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return { root, ...shape };
}

export interface HighlightsPageProps {
  // What fills the editor column.
  EditorColumn?: ComponentType<EditorColumnProps>;
  run?: HighlightsRun;
  preferences?: PreferenceStore;
}

export function HighlightsPage({ EditorColumn = EditorSection, run = highlightsRun, preferences = UserPreferences }: HighlightsPageProps) {
  const heroes = useHeroes();
  const heroesById = useHeroesById();
  const library = useClipLibrary(run);
  const view = useClipView(library.clips, heroesById, preferences);
  const editor = useEditorState(library.clips, view.shown, library.loaded);
  const mixer = useMixerState(preferences);
  useEditorProject(library.clips, library.loaded, editor.reel, editor.setReel, mixer.mixer, mixer.takeProjectMixer);
  const repair = useRepair(library.reload);
  const [filterPanelOpen, setFilterPanelOpen] = useState(false);
  const { root, layout, room } = usePageLayout();

  const storage = useMemo(() => storageFigure(library.clips, library.quotaGb), [library.clips, library.quotaGb]);
  const active = filtersActive(view.filters);

  const { selectClip, setReel } = editor;
  const { patchClip, dropClip, dropClips, reload } = library;
  // Under the gallery, the preview is brought into view when a card is chosen.
  const editorColumn = useRef<HTMLDivElement | null>(null);
  const previewBelow = !room.fits;
  const onSelectClip = useCallback(
    (id: number | string) => {
      setFilterPanelOpen(false);
      selectClip(id);
      if (previewBelow) requestAnimationFrame(() => editorColumn.current?.scrollIntoView?.({ block: "nearest", behavior: "smooth" }));
    },
    [selectClip, previewBelow],
  );
  const onClipsDeleted = useCallback(
    (ids: number[], deleted: number) => {
      dropClips(ids);
      // Clips the program could not delete are still there.
      if (deleted < ids.length) void reload();
    },
    [dropClips, reload],
  );
  const reportAudioTracks = useCallback(
    (id: number, labels: string[]) => {
      patchClip(id, { audioTracks: labels } satisfies ClipPatch);
      setReel((current) => current.map((entry) => (entry.id === id ? { ...entry, audioTracks: labels } : entry)));
    },
    [patchClip, setReel],
  );

  // "/highlights?clipId=" from another page opens that clip in preview.
  const location = useLocation();
  useEffect(() => {
    const linked = linkedClipId(location.search);
    if (linked !== null) selectClip(linked);
  }, [location.search, location.key, selectClip]);

  const previewIndex = editor.previewClip ? view.shown.indexOf(editor.previewClip) : -1;
  const selectedClipId = typeof editor.editor.clipId === "number" ? editor.editor.clipId : null;

  return (
    <div ref={root} className={`highlights-page is-${layout}`} data-route="/highlights">
      <PageGrid
        className="highlights-page__grid"
        sideClassName="highlights-page__gallery"
        side={
          <ClipGallery
            clips={view.shown}
            count={active ? undefined : view.shown.length + library.unread}
            loading={library.loading}
            error={library.error}
            onRetry={reload}
            heroesById={heroesById}
            storage={storage}
            sort={view.sort}
            filters={view.filters}
            filtersActive={active}
            viewMode={view.viewMode}
            layout={view.layout}
            selectedClipId={selectedClipId}
            reelIds={editor.reelIds}
            filterPanelOpen={filterPanelOpen}
            onFilterPanelToggle={() => setFilterPanelOpen((open) => !open)}
            onFilterPanelClose={() => setFilterPanelOpen(false)}
            onViewModeChange={view.setViewMode}
            onSelectClip={onSelectClip}
            onAddToEditor={editor.addToEditor}
            onClipDeleted={dropClip}
            onClipPatched={patchClip}
            onClipsDeleted={onClipsDeleted}
          />
        }
        mainRef={editorColumn}
        mainClassName="highlights-page__editor highlights-editor-column"
        main={
          <>
            <EditorColumn
              editor={editor.editor}
              previewClip={editor.previewClip}
              previewIndex={previewIndex}
              previewCount={view.shown.length}
              room={room}
              reel={editor.reel}
              heroesById={heroesById}
              suspended={filterPanelOpen}
              loaded={library.loaded}
              selectClip={onSelectClip}
              selectReelClip={editor.selectReelClip}
              stepPreview={editor.stepPreview}
              addToEditor={editor.addToEditor}
              removeFromReel={editor.removeFromReel}
              updateReelClip={editor.updateReelClip}
              reorderReel={editor.reorderReel}
              clearReel={editor.clearReel}
              reportAudioTracks={reportAudioTracks}
              reloadLibrary={reload}
              mixer={mixer.mixer}
              setMixer={mixer.setMixer}
              resetMixer={mixer.resetMixer}
              playbackVolume={mixer.volume}
              setPlaybackVolume={mixer.setVolume}
              audioPanelCollapsed={mixer.panelCollapsed}
              setAudioPanelCollapsed={mixer.setPanelCollapsed}
            />
            {filterPanelOpen && (
              <ClipFilterPanel
                library={library.clips}
                heroes={heroes}
                heroesById={heroesById}
                view={view}
                repair={repair}
                onClose={() => setFilterPanelOpen(false)}
              />
            )}
          </>
        }
      />
    </div>
  );
}
