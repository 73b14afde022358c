// How the highlights page shows its library: the filters and sort (fresh on
// every visit), the view mode, the gallery layout and the saved presets
// (both kept in the preferences), and the filtered, sorted list the
// gallery and the editor step through.
import { useCallback, useMemo, useRef, useState } from "react";

import type { Hero } from "../../services/catalog";
import { useToast, type ClipItem } from "../../services/notices";
import { UserPreferences, type PreferenceStore } from "../../services/prefs";
import type { Preferences } from "../../services/types";
import { useStandingEffect } from "../../services/useStandingEffect";
import type { ViewMode } from "./card/ClipCard";
import { applyFilters, defaultFilters, DEFAULT_SORT, sortClips, type ClipFilters, type SortState } from "./filters/clipFilters";
import { loadedState, presetName, readPresets, withPresetDeleted, withPresetSaved, type FilterPreset } from "./filters/presets";
import type { GalleryLayout } from "./gallery/ClipGallery";

export const PRESET_WRITE_FAILED = "The preset could not be saved. It stays until the page is left.";

const isLayout = (value: unknown): value is GalleryLayout => value === "flat" || value === "grouped";

function highlightsSection(document: Record<string, unknown> | null): Record<string, unknown> {
  const section = document?.highlights;
  return typeof section === "object" && section !== null && !Array.isArray(section) ? (section as Record<string, unknown>) : {};
}

export function useClipView(
  library: readonly ClipItem[],
  heroesById: Readonly<Record<number, Hero>>,
  preferences: PreferenceStore = UserPreferences,
) {
  const { showError } = useToast();
  const [filters, setFilters] = useState<ClipFilters>(defaultFilters);
  const [sort, setSort] = useState<SortState>({ ...DEFAULT_SORT });
  const [viewMode, setViewMode] = useState<ViewMode>("grid");
  const [layout, setLayoutState] = useState<GalleryLayout>("grouped");
  const [presets, setPresets] = useState<FilterPreset[]>([]);
  const layoutChosen = useRef(false);
  const presetsChanged = useRef(false);

  useStandingEffect(
    (run) => {
      preferences.load().then(
        run.keep((document: Preferences) => {
          const section = highlightsSection(document);
          if (!layoutChosen.current && isLayout(section.galleryLayout)) setLayoutState(section.galleryLayout);
          if (!presetsChanged.current) setPresets(readPresets(section.filterPresets));
        }),
      );
    },
    [preferences],
  );

  const setLayout = useCallback(
    (next: GalleryLayout) => {
      layoutChosen.current = true;
      setLayoutState(next);
      void preferences.set("highlights", "galleryLayout", next);
    },
    [preferences],
  );

  // The list in memory stays what the user made, written or not; a write
  // the program refuses says so.
  const storePresets = useCallback(
    (next: FilterPreset[]) => {
      presetsChanged.current = true;
      setPresets(next);
      preferences.set("highlights", "filterPresets", next).then((ok) => {
        if (ok) return;
        console.error("[HighlightsPage] preset save failed:", "the preferences were not written");
        showError(PRESET_WRITE_FAILED, { title: "Presets" });
      });
    },
    [preferences, showError],
  );

  const savePreset = useCallback(
    (name: string): string | null => {
      const taken = presetName(name);
      if (taken === "") return null;
      storePresets(withPresetSaved(presets, taken, filters, sort));
      return taken;
    },
    [presets, filters, sort, storePresets],
  );
  const loadPreset = useCallback(
    (name: string) => {
      const preset = presets.find((entry) => entry.name === name);
      if (!preset) return;
      const loaded = loadedState(preset, sort);
      setFilters(loaded.filters);
      setSort(loaded.sort);
    },
    [presets, sort],
  );
  const deletePreset = useCallback((name: string) => storePresets(withPresetDeleted(presets, name)), [presets, storePresets]);

  const collator = useMemo(() => new Intl.Collator(), []);
  const shown = useMemo(
    () => sortClips(applyFilters(library, filters), sort, heroesById, collator),
    [library, filters, sort, heroesById, collator],
  );

  return {
    filters,
    setFilters,
    sort,
    setSort,
    viewMode,
    setViewMode,
    layout,
    setLayout,
    presets,
    savePreset,
    loadPreset,
    deletePreset,
    shown,
  };
}

export type ClipView = ReturnType<typeof useClipView>;
