// "Filter, Sort & View": the panel that lies over the editor column while
// open. It is a dialog: the focus moves into it, Escape closes the open
// pop-over (or the preset question) and then the panel, and the focus goes
// back to the gallery's filter button.
import { RefreshCw, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type RefObject } from "react";

import { useModalLayer } from "../../../components";
import type { Hero } from "../../../services/catalog";
import type { ClipItem } from "../../../services/notices";
import type { ClipView } from "../useClipView";
import { CheckOption, ChoiceSection } from "./ChoiceSection";
import {
  defaultFilters,
  EVENT_TYPE_OPTIONS,
  filtersActive,
  gameModeOptions,
  GRADE_OPTIONS,
  heroOptions,
  SORT_OPTIONS,
  UNRATED,
} from "./clipFilters";
import { PresetBar, type PresetPopover } from "./PresetBar";
import { presetEdited } from "./presets";
import { repairNote, type useRepair } from "./useRepair";

export const NOTE_MS = 5000;

const FILTER_BUTTON = ".gallery-header__filter";

// Focus into the panel on opening; back to the filter button on closing,
// unless the user has moved it elsewhere meanwhile (onto a card, say).
function usePanelFocus(panel: RefObject<HTMLElement | null>) {
  useEffect(() => {
    // The panel as it opened: by the time the cleanup runs the ref no
    // longer holds it, and focus left inside it counts as lost.
    const node = panel.current;
    node?.querySelector<HTMLElement>(".filter-panel__close")?.focus();
    return () => {
      const now = document.activeElement;
      const lost = !now || now === document.body || !now.isConnected || node?.contains(now);
      if (lost) document.querySelector<HTMLElement>(FILTER_BUTTON)?.focus();
    };
  }, [panel]);
}

function useRepairNote(result: ReturnType<typeof useRepair>["result"]) {
  const opened = useRef(Date.now());
  const [note, setNote] = useState<string | null>(null);
  useEffect(() => {
    if (!result || result.at < opened.current) return;
    setNote(repairNote(result));
    const timer = setTimeout(() => setNote(null), NOTE_MS);
    return () => clearTimeout(timer);
  }, [result]);
  return note;
}

export function ClipFilterPanel({ library, heroes, heroesById, view, repair, onClose }: {
  library: readonly ClipItem[];
  heroes: readonly Hero[] | null;
  heroesById: Readonly<Record<number, Hero>>;
  view: ClipView;
  repair: ReturnType<typeof useRepair>;
  onClose: () => void;
}) {
  const { filters, setFilters, sort, setSort } = view;
  const panel = useRef<HTMLElement | null>(null);
  const [popover, setPopover] = useState<PresetPopover>(null);
  const [confirming, setConfirming] = useState(false);
  const [loaded, setLoaded] = useState<string | null>(null);
  usePanelFocus(panel);
  const note = useRepairNote(repair.result);

  const loadedPreset = view.presets.find((preset) => preset.name === loaded) ?? null;
  useEffect(() => {
    if (loaded !== null && !loadedPreset) setLoaded(null);
  }, [loaded, loadedPreset]);

  // The innermost open layer closes first; a dialog over the panel has the
  // keys itself.
  const isTop = useModalLayer(true, "overlay");
  const layers = useRef({ popover, confirming, onClose });
  layers.current = { popover, confirming, onClose };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || !isTop()) return;
      const { popover: open, confirming: asking, onClose: close } = layers.current;
      if (asking) setConfirming(false);
      else if (open) setPopover(null);
      else close();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [isTop]);

  const collator = useMemo(() => new Intl.Collator(), []);
  const heroChoices = useMemo(
    () => heroOptions(heroes, library, heroesById, collator).map((option) => ({ ...option, value: Number(option.value) })),
    [heroes, library, heroesById, collator],
  );
  const modeChoices = useMemo(() => gameModeOptions(library), [library]);
  const gradeChoices = GRADE_OPTIONS.map((option) => ({ ...option, className: option.value === UNRATED ? undefined : `grade-${option.value}` }));
  const both = filters.favourited && filters.nonFavourited;
  const either = filters.favourited || filters.nonFavourited;

  return (
    <section
      ref={panel}
      className="panel filter-panel"
      role="dialog"
      aria-modal="false"
      aria-labelledby="filter-panel-title"
    >
      <header className="panel__header filter-panel__header">
        <h2 id="filter-panel-title" className="panel__title">
          Filter, Sort &amp; View
        </h2>
        {filtersActive(filters) && (
          <button type="button" className="filter-panel__clear" onClick={() => setFilters(defaultFilters())}>
            Clear filters
          </button>
        )}
        <button type="button" className="icon-button filter-panel__close" title="Close" aria-label="Close" onClick={onClose}>
          <X aria-hidden="true" />
        </button>
      </header>
      <div className="panel__content filter-panel__body">
        <fieldset className="filter-section">
          <legend className="filter-section__title">Sort By</legend>
          <div className="filter-section__options is-radios">
            {SORT_OPTIONS.map((option) => (
              <label key={option.value} className="radio-option">
                <input
                  type="radio"
                  name="clip-sort"
                  value={option.value}
                  checked={sort.sortBy === option.sortBy && sort.sortOrder === option.sortOrder}
                  onChange={() => setSort({ sortBy: option.sortBy, sortOrder: option.sortOrder })}
                />
                {option.label}
              </label>
            ))}
          </div>
        </fieldset>

        <fieldset className="filter-section">
          <legend className="filter-section__title">View</legend>
          <div className="filter-section__subtitle">Layout</div>
          <CheckOption
            state={view.layout === "grouped"}
            title="Group clips under their match, with the match timeline"
            onToggle={() => view.setLayout(view.layout === "grouped" ? "flat" : "grouped")}
          >
            Group by match
          </CheckOption>
          <div className="filter-section__subtitle">Favourites</div>
          <CheckOption
            state={both ? true : either ? "mixed" : false}
            className="is-all"
            onToggle={() => setFilters({ ...filters, favourited: !both, nonFavourited: !both })}
          >
            All Clips
          </CheckOption>
          <div className="filter-section__options">
            <CheckOption state={filters.favourited} onToggle={() => setFilters({ ...filters, favourited: !filters.favourited })}>
              Favourited
            </CheckOption>
            <CheckOption state={filters.nonFavourited} onToggle={() => setFilters({ ...filters, nonFavourited: !filters.nonFavourited })}>
              Not favourited
            </CheckOption>
          </div>
          {!either && <p className="filter-section__hint">No favourite state is ticked, so no clips match. Tick at least one.</p>}
        </fieldset>
        <ChoiceSection
          title="Game Mode"
          allLabel="All Modes"
          options={modeChoices}
          list={filters.gameModes}
          onChange={(gameModes) => setFilters({ ...filters, gameModes })}
          emptyHint="No game mode is ticked, so no clips match. Tick some, or All Modes."
        />
        <ChoiceSection
          title="Event Type"
          allLabel="All Types"
          options={EVENT_TYPE_OPTIONS}
          list={filters.eventTypes}
          onChange={(eventTypes) => setFilters({ ...filters, eventTypes })}
        />
        <ChoiceSection
          title="Rating"
          allLabel="All Ratings"
          options={gradeChoices}
          list={filters.grades}
          onChange={(grades) => setFilters({ ...filters, grades })}
        />
        <ChoiceSection
          title="Hero"
          allLabel="All Heroes"
          options={heroChoices}
          list={filters.heroIds}
          onChange={(heroIds) => setFilters({ ...filters, heroIds })}
        />

        <fieldset className="filter-section">
          <legend className="filter-section__title">Presets</legend>
          <PresetBar
            presets={view.presets}
            loaded={loaded}
            edited={loadedPreset ? presetEdited(loadedPreset, filters, sort) : false}
            popover={popover}
            onPopover={setPopover}
            confirming={confirming}
            onConfirming={setConfirming}
            onSave={(name) => {
              const saved = view.savePreset(name);
              if (saved !== null) setLoaded(saved);
              setPopover(null);
            }}
            onLoad={(name) => {
              view.loadPreset(name);
              setLoaded(name);
              setPopover(null);
            }}
            onDelete={(name) => {
              view.deletePreset(name);
              setLoaded(null);
            }}
          />
        </fieldset>
      </div>
      <footer className="filter-panel__footer">
        <button
          type="button"
          className="styled-button filter-panel__repair"
          title="Re-probe clips for missing duration, thumbnail, size, mode and score"
          disabled={repair.running}
          onClick={() => void repair.repair()}
        >
          <RefreshCw className={repair.running ? "qm-spin" : undefined} aria-hidden="true" />
          {repair.running ? "Repairing…" : "Refresh & repair"}
        </button>
        <p className="filter-panel__note" role="status" aria-live="polite">
          {note}
        </p>
        <button type="button" className="styled-button variant-primary filter-panel__done" onClick={onClose}>
          Done
        </button>
      </footer>
    </section>
  );
}
