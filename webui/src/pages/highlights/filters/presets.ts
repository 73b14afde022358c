// Saved filter presets: a name, a copy of the filters and optionally the
// sort. They live in the preference `highlights.filterPresets`, which
// anything may have written, so they are read strictly.
import { CLIP_GRADES } from "../../../services/notices";
import {
  DEFAULT_FILTERS,
  UNRATED,
  isSortKey,
  isSortOrder,
  type ClipFilters,
  type SortKey,
  type SortOrder,
  type SortState,
} from "./clipFilters";

export const PRESET_NAME_MAX = 40;

export interface FilterPreset {
  name: string;
  filters: ClipFilters;
  sortBy?: string;
  sortOrder?: SortOrder;
}

const KNOWN_GRADES: readonly string[] = [...CLIP_GRADES.map((grade) => grade.key), UNRATED];

// Trimmed and cut to 40 characters (not code units, so no half of a pair).
export function presetName(text: string): string {
  return Array.from(text.trim()).slice(0, PRESET_NAME_MAX).join("").trim();
}

const listOf = <T>(value: unknown, keep: (entry: unknown) => entry is T): T[] | null =>
  Array.isArray(value) ? value.filter(keep) : null;
const isText = (entry: unknown): entry is string => typeof entry === "string";
const isGrade = (entry: unknown): entry is string => isText(entry) && KNOWN_GRADES.includes(entry);
const isWholeNumber = (entry: unknown): entry is number => typeof entry === "number" && Number.isInteger(entry);

function readFilters(value: unknown): ClipFilters {
  const stored = typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  return {
    eventTypes: listOf(stored.eventTypes, isText),
    grades: listOf(stored.grades, isGrade),
    heroIds: listOf(stored.heroIds, isWholeNumber),
    gameModes: listOf(stored.gameModes, isText),
    favourited: stored.favourited !== false,
    nonFavourited: stored.nonFavourited !== false,
  };
}

export function readPresets(stored: unknown): FilterPreset[] {
  if (!Array.isArray(stored)) return [];
  const presets: FilterPreset[] = [];
  for (const entry of stored) {
    if (typeof entry !== "object" || entry === null || typeof (entry as { name?: unknown }).name !== "string") continue;
    const raw = entry as Record<string, unknown>;
    const name = presetName(raw.name as string);
    if (name === "" || presets.some((preset) => preset.name === name)) continue;
    const preset: FilterPreset = { name, filters: readFilters(raw.filters) };
    if (typeof raw.sortBy === "string") preset.sortBy = raw.sortBy;
    if (isSortOrder(raw.sortOrder)) preset.sortOrder = raw.sortOrder;
    presets.push(preset);
  }
  return presets;
}

const copyFilters = (filters: ClipFilters): ClipFilters => ({
  ...filters,
  eventTypes: filters.eventTypes && [...filters.eventTypes],
  grades: filters.grades && [...filters.grades],
  heroIds: filters.heroIds && [...filters.heroIds],
  gameModes: filters.gameModes && [...filters.gameModes],
});

// A preset of that name is replaced, and the new one goes last.
export function withPresetSaved(presets: readonly FilterPreset[], name: string, filters: ClipFilters, sort: SortState) {
  const saved: FilterPreset = { name, filters: copyFilters(filters), sortBy: sort.sortBy, sortOrder: sort.sortOrder };
  return [...presets.filter((preset) => preset.name !== name), saved];
}

export const withPresetDeleted = (presets: readonly FilterPreset[], name: string) =>
  presets.filter((preset) => preset.name !== name);

export const presetFilters = (preset: FilterPreset): ClipFilters => ({ ...DEFAULT_FILTERS, ...copyFilters(preset.filters) });

// What loading a preset sets. A stored sort that names no sort key leaves the
// current sort as it is.
export function loadedState(preset: FilterPreset, current: SortState): { filters: ClipFilters; sort: SortState } {
  const sortBy: SortKey = isSortKey(preset.sortBy) ? preset.sortBy : current.sortBy;
  const sortOrder: SortOrder = preset.sortOrder ?? current.sortOrder;
  return { filters: presetFilters(preset), sort: { sortBy, sortOrder } };
}

const sameList = <T>(a: readonly T[] | null, b: readonly T[] | null) =>
  a === null || b === null ? a === b : a.length === b.length && a.every((entry) => b.includes(entry));

export function sameFilters(a: ClipFilters, b: ClipFilters): boolean {
  return (
    sameList(a.eventTypes, b.eventTypes) &&
    sameList(a.grades, b.grades) &&
    sameList(a.heroIds, b.heroIds) &&
    sameList(a.gameModes, b.gameModes) &&
    a.favourited === b.favourited &&
    a.nonFavourited === b.nonFavourited
  );
}

// A preset without a sort (or with one that names no sort key) matches any sort.
export function presetEdited(preset: FilterPreset, filters: ClipFilters, sort: SortState): boolean {
  if (!sameFilters(presetFilters(preset), filters)) return true;
  if (isSortKey(preset.sortBy) && preset.sortBy !== sort.sortBy) return true;
  return preset.sortOrder !== undefined && preset.sortOrder !== sort.sortOrder;
}
