// How the highlights page narrows and orders the clip library before the
// gallery sees it: the filter state, the sort options and the two steps
// that apply them.
import type { Hero } from "../../../services/catalog";
import { clipGrade, type ClipItem } from "../../../services/notices";
import { modeLabel } from "../../../services/notices";

// A list restricts to its entries (an empty list matches nothing); null
// does not restrict.
export interface ClipFilters {
  eventTypes: string[] | null;
  grades: string[] | null;
  heroIds: number[] | null;
  gameModes: string[] | null;
  favourited: boolean;
  nonFavourited: boolean;
}

export const DEFAULT_FILTERS: Readonly<ClipFilters> = Object.freeze({
  eventTypes: null,
  grades: null,
  heroIds: null,
  gameModes: null,
  favourited: true,
  nonFavourited: true,
});

export const defaultFilters = (): ClipFilters => ({ ...DEFAULT_FILTERS });

export function filtersActive(filters: ClipFilters): boolean {
  return (
    filters.eventTypes !== null ||
    filters.grades !== null ||
    filters.heroIds !== null ||
    filters.gameModes !== null ||
    !(filters.favourited && filters.nonFavourited)
  );
}

export type SortKey = "timestamp" | "duration" | "score" | "size" | "hero";
export type SortOrder = "asc" | "desc";
export const SORT_KEYS: readonly SortKey[] = ["timestamp", "duration", "score", "size", "hero"];
export const isSortKey = (value: unknown): value is SortKey => SORT_KEYS.includes(value as SortKey);
export const isSortOrder = (value: unknown): value is SortOrder => value === "asc" || value === "desc";

export interface SortState {
  sortBy: SortKey;
  sortOrder: SortOrder;
}

export const DEFAULT_SORT: Readonly<SortState> = Object.freeze({ sortBy: "timestamp", sortOrder: "desc" });

export interface Choice<V extends string = string> {
  value: V;
  label: string;
}

export const SORT_OPTIONS: ReadonlyArray<Choice & SortState> = [
  { value: "timestamp_desc", label: "Newest first", sortBy: "timestamp", sortOrder: "desc" },
  { value: "timestamp_asc", label: "Oldest first", sortBy: "timestamp", sortOrder: "asc" },
  { value: "duration_desc", label: "Longest first", sortBy: "duration", sortOrder: "desc" },
  { value: "duration_asc", label: "Shortest first", sortBy: "duration", sortOrder: "asc" },
  { value: "score_desc", label: "Highest score", sortBy: "score", sortOrder: "desc" },
  { value: "size_desc", label: "Largest file", sortBy: "size", sortOrder: "desc" },
  { value: "size_asc", label: "Smallest file", sortBy: "size", sortOrder: "asc" },
  { value: "hero_asc", label: "Hero (A to Z)", sortBy: "hero", sortOrder: "asc" },
];

export const EVENT_TYPE_OPTIONS: readonly Choice[] = [
  { value: "kill", label: "Kills" },
  { value: "assist", label: "Assists" },
  { value: "death", label: "Deaths" },
  { value: "ult", label: "Ults" },
  { value: "parry", label: "Parries" },
  { value: "burst", label: "Damage Bursts" },
  { value: "rejuv", label: "Rejuv Secures" },
  { value: "manual", label: "Manual" },
  { value: "match", label: "Matches" },
];

export const UNRATED = "unrated";
export const GRADE_OPTIONS: readonly Choice[] = [
  { value: "godlike", label: "Godlike" },
  { value: "juicy", label: "Juicy" },
  { value: "excellent", label: "Excellent" },
  { value: "impressive", label: "Impressive" },
  { value: UNRATED, label: "Unrated" },
];

export const ALWAYS_LISTED_MODES: readonly string[] = ["Standard", "Ranked", "Street Brawl"];

export const gradeKeyOf = (clip: ClipItem): string => clipGrade(clip.impactScore)?.key ?? UNRATED;

export function applyFilters(clips: readonly ClipItem[], filters: ClipFilters): ClipItem[] {
  let shown = clips as ClipItem[];
  const { eventTypes, heroIds, gameModes, grades } = filters;
  if (eventTypes) shown = shown.filter((clip) => eventTypes.includes(clip.eventType));
  if (heroIds) shown = shown.filter((clip) => heroIds.includes(clip.heroId as number));
  if (gameModes) shown = shown.filter((clip) => gameModes.includes(modeLabel(clip) as string));
  if (!(filters.favourited && filters.nonFavourited))
    shown = shown.filter((clip) => (clip.pinned ? filters.favourited : filters.nonFavourited));
  if (grades) shown = shown.filter((clip) => grades.includes(gradeKeyOf(clip)));
  return shown === clips ? [...clips] : shown;
}

const numberOr0 = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

const SORT_FIELD: Record<Exclude<SortKey, "hero">, (clip: ClipItem) => unknown> = {
  timestamp: (clip) => clip.timestamp,
  duration: (clip) => clip.duration,
  score: (clip) => clip.impactScore,
  size: (clip) => clip.fileSizeBytes,
};

// A stable sort over the library's order (newest first), so ties keep it.
// An unknown key sorts as the time. Hero names use the locale's order;
// clips of one hero put the newer first in either direction.
export function sortClips(
  clips: readonly ClipItem[],
  { sortBy, sortOrder }: SortState,
  heroesById: Readonly<Record<number, Hero>>,
  collator: Intl.Collator = new Intl.Collator(),
): ClipItem[] {
  const sign = sortOrder === "asc" ? 1 : -1;
  const out = [...clips];
  if (sortBy === "hero") {
    const name = (clip: ClipItem) => {
      const hero = typeof clip.heroId === "number" ? heroesById[clip.heroId] : undefined;
      return typeof hero?.name === "string" ? hero.name : "";
    };
    const names = new Map(out.map((clip) => [clip, name(clip)]));
    return out.sort((a, b) => sign * collator.compare(names.get(a)!, names.get(b)!) || b.timestamp - a.timestamp);
  }
  const field = SORT_FIELD[sortBy as Exclude<SortKey, "hero">] ?? SORT_FIELD.timestamp;
  return out.sort((a, b) => sign * (numberOr0(field(a)) - numberOr0(field(b))));
}

// The playable heroes of the catalogue and every hero of a clip in the
// library, by name; ids the catalogue does not know are left out.
export function heroOptions(
  heroes: readonly Hero[] | null,
  library: readonly ClipItem[],
  heroesById: Readonly<Record<number, Hero>>,
  collator: Intl.Collator = new Intl.Collator(),
): Array<Choice & { icon: string | null }> {
  const chosen = new Map<number, Hero>();
  for (const hero of heroes ?? []) {
    if (typeof hero?.id !== "number") continue;
    const playable = hero.player_selectable !== false && hero.in_development !== true && !hero.prerelease_only;
    if (playable) chosen.set(hero.id, hero);
  }
  for (const clip of library)
    if (typeof clip.heroId === "number" && heroesById[clip.heroId]) chosen.set(clip.heroId, heroesById[clip.heroId]);
  return [...chosen.values()]
    .map((hero) => ({
      value: String(hero.id),
      label: typeof hero.name === "string" ? hero.name : String(hero.id),
      icon: hero.images?.icon_hero_card ?? null,
    }))
    .sort((a, b) => collator.compare(a.label, b.label));
}

export function gameModeOptions(library: readonly ClipItem[]): Choice[] {
  const labels = [...ALWAYS_LISTED_MODES];
  for (const clip of library) {
    const label = modeLabel(clip);
    if (label !== null && !labels.includes(label)) labels.push(label);
  }
  return labels.map((label) => ({ value: label, label }));
}
