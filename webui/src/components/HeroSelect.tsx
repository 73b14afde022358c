// A hero picker over the game's hero list, built on the filter dropdown:
// hero icons, a search field and, when asked, an entry for all heroes.
import { useEffect, useMemo } from "react";

import type { Hero } from "../services/catalog";
import { FilterDropdown, type FilterOption } from "./FilterDropdown";

// Heroes that never reached players; their records linger in the list.
export const EXCLUDED_HERO_NAMES: ReadonlySet<string> = new Set([
  "Airheart",
  "Boho",
  "Bomber",
  "Cadence",
  "Druid",
  "Fathom",
  "Fortuna",
  "Graf",
  "Gunslinger",
  "Kali",
  "Opera",
  "Raven",
  "Rutger",
  "Shield Guy",
  "Skyrunner",
  "Swan",
  "The Boss",
  "Tokamak",
  "Thumper",
  "Trapper",
  "Vandal",
  "Wrecker",
]);

const text = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);

export function heroIconUrl(hero: Hero): string {
  const images = (hero.images ?? {}) as Record<string, unknown>;
  return (
    text(images.minimap_image_webp) ??
    text(hero.icon) ??
    text(images.icon_image_small) ??
    text(hero.avatar) ??
    text(images.icon_hero_card) ??
    `/static/images/heroes/${hero.id}_icon.png`
  );
}

export function heroOptions(heroes: Record<number, Hero>): FilterOption[] {
  return Object.values(heroes)
    .filter((hero) => typeof hero.name === "string" && !EXCLUDED_HERO_NAMES.has(hero.name) && !hero.prerelease_only)
    .map((hero) => ({ value: String(hero.id), label: hero.name as string, icon: heroIconUrl(hero) }))
    .sort((a, b) => a.label.localeCompare(b.label));
}

interface HeroSelectProps {
  heroes: Record<number, Hero>;
  selectedHeroId?: number | string | null;
  selectedHeroIds?: readonly (number | string)[];
  onChange?: (value: string, chosen?: boolean) => void;
  multiSelect?: boolean;
  maxSelections?: number;
  disabled?: boolean;
  allowEmpty?: boolean;
  emptyLabel?: string;
  customLabel?: string;
  searchable?: boolean;
  smartPositioning?: boolean;
  zIndex?: number;
  className?: string;
  [attribute: `data-${string}`]: string | undefined;
}

export function HeroSelect({
  heroes,
  selectedHeroId,
  selectedHeroIds,
  onChange,
  multiSelect = false,
  maxSelections,
  disabled = false,
  allowEmpty = true,
  emptyLabel = "All Heroes",
  customLabel = "Hero: ",
  searchable = true,
  smartPositioning = false,
  zIndex,
  className,
  ...rest
}: HeroSelectProps) {
  const entries = useMemo(() => heroOptions(heroes), [heroes]);
  const options = useMemo(
    () => (allowEmpty ? [{ value: "", label: emptyLabel }, ...entries] : entries),
    [allowEmpty, emptyLabel, entries],
  );
  const selected = selectedHeroId === null || selectedHeroId === undefined ? "" : String(selectedHeroId);
  const selectedValues = useMemo(() => (selectedHeroIds ?? []).map(String), [selectedHeroIds]);

  const tracking: Record<string, string> = {};
  for (const [name, value] of Object.entries(rest))
    if (name.startsWith("data-") && typeof value === "string") tracking[name] = value;

  // Without the empty entry something is always chosen: the first hero.
  const first = entries[0]?.value;
  useEffect(() => {
    if (!allowEmpty && !multiSelect && selected === "" && first !== undefined) onChange?.(first);
  }, [allowEmpty, multiSelect, selected, first, onChange]);

  return (
    <FilterDropdown
      className={className}
      label="Hero"
      options={options}
      selectedValue={selected}
      selectedValues={selectedValues}
      onChange={onChange}
      multiSelect={multiSelect}
      maxSelections={maxSelections}
      searchable={searchable}
      defaultLabel={allowEmpty ? emptyLabel : "Select Hero..."}
      disabled={disabled || Object.keys(heroes).length === 0}
      trackingAttributes={tracking}
      smartPositioning={smartPositioning}
      customLabel={customLabel}
      zIndex={zIndex}
      emptySearchLabel="No heroes found."
    />
  );
}
