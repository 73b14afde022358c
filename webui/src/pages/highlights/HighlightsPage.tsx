// The highlights page at "/highlights": the clip gallery, the editor
// column (with the filter panel laid over it while open) and the tower
// slot. The page owns the library, the filters and sort, the gallery
// layout, the presets, the repair and the editor's selection and reel.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ComponentType } from "react";
import { useLocation } from "react-router";

import { AdSlotNote } from "../../components/AdSlotNote";
import { useHeroes, useHeroesById } from "../../services/catalog";
import { UserPreferences, type PreferenceStore } from "../../services/prefs";
import type { ClipPatch } from "./card/useClipActions";
import { EditorSection } from "./editor/EditorSection";
import { useMixerState } from "./editor/mixer/useMixerState";
import type { EditorColumnProps } from "./editorColumn";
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

// By the width of the page's own area: side by side, the gallery above the
// editor from 1100 px, no room for the editor from 900 px, and no tower
// slot either from 600 px.
export function pageLayout(width: number): PageLayout {
  if (width <= 0 || width > 1100) return "wide";
  if (width > 900) return "stacked";
  return width > 600 ? "narrow" : "tiny";
}

function usePageLayout() {
  const root = useRef<HTMLDivElement | null>(null);
  const [layout, setLayout] = useState<PageLayout>("wide");
  useLayoutEffect(() => {
    const element = root.current;
    if (!element) return;
    const measure = () => setLayout(pageLayout(element.getBoundingClientRect().width));
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return { root, layout };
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
  const { root, layout } = usePageLayout();

  const storage = useMemo(() => storageFigure(library.clips, library.quotaGb), [library.clips, library.quotaGb]);
  const active = filtersActive(view.filters);

  const { selectClip, setReel } = editor;
  const { patchClip, dropClip, dropClips, reload } = library;
  const onSelectClip = useCallback(
    (id: number | string) => {
      setFilterPanelOpen(false);
      selectClip(id);
    },
    [selectClip],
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
      <div className="highlights-page__grid">
        <div className="highlights-page__gallery">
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
          <AdSlotNote variant="video" />
        </div>
        <div className="highlights-page__editor highlights-editor-column">
          <EditorColumn
            editor={editor.editor}
            previewClip={editor.previewClip}
            previewIndex={previewIndex}
            previewCount={view.shown.length}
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
        </div>
        <div className="highlights-page__narrow" role="note">
          <h2 className="highlights-page__narrow-title">Editor Requires Larger Window</h2>
          <p>Please increase your window size to use the clip editor.</p>
          <p className="highlights-page__narrow-min">Minimum width: 900px</p>
        </div>
        <div className="highlights-page__tower">
          <AdSlotNote variant="tower" />
        </div>
      </div>
    </div>
  );
}
