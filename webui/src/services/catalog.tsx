// The game data catalogue: the hero and item lists of the current game
// build, as the backend publishes them. A stored copy under the setting
// "catalog" spares the network at start; a status that reports another
// build fetches them again; the build lab reads the same setting.
import { createContext, useContext, useMemo, useState, type ReactNode } from "react";

import { apiRequest } from "./api";
import { connectionStore } from "./connection";
import { appSettingGet, appSettingSet, buildlabReloadCatalog, getStatus } from "./commands";
import { onEventWhileMounted } from "./events";
import { RetryBackoff } from "./retryBackoff";
import { boundedName } from "./outsideText";
import type { ReaderStatus } from "./types";
import { useStandingEffect } from "./useStandingEffect";

export interface CatalogEntry {
  id?: number;
  name?: string;
  class_name?: string;
  [field: string]: unknown;
}

export interface Hero extends CatalogEntry {
  images?: Record<string, string | null | undefined>;
  player_selectable?: boolean;
  in_development?: boolean;
  prerelease_only?: boolean;
}

export type Item = CatalogEntry;

export interface GameDataStatus {
  isLoading: boolean;
  error: string | null;
}

interface StoredCatalog {
  build_id?: string | null;
  items: Item[];
  heroes: Hero[];
}

export const GAME_DATA_ERROR = "Failed to load game data. Please try again.";

// Build ids arrive as text or as a number; the stored catalogue keeps text,
// which is what the build lab reads.
function buildIdOf(value: unknown): string | null {
  if (typeof value === "string" && value !== "") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return null;
}

// The backend's lists with every entry's name bounded as a row shows it:
// pages and the build lab (which reads the stored copy) never see more.
function withBoundedNames<T extends CatalogEntry>(list: unknown[]): T[] {
  return list.map((entry) =>
    typeof entry === "object" && entry !== null && typeof (entry as CatalogEntry).name === "string"
      ? ({ ...entry, name: boundedName((entry as CatalogEntry).name) } as T)
      : (entry as T),
  );
}

// A stored catalogue is used when both lists are lists, even empty ones.
function usableStored(value: unknown): { buildId: string | null; items: Item[]; heroes: Hero[] } | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const stored = value as Record<string, unknown>;
  if (!Array.isArray(stored.items) || !Array.isArray(stored.heroes)) return null;
  return { buildId: buildIdOf(stored.build_id), items: withBoundedNames(stored.items), heroes: withBoundedNames(stored.heroes) };
}

// Both lists, or nothing: a reply that is not a list counts as missing.
export async function fetchCatalog(): Promise<{ items: Item[]; heroes: Hero[] } | null> {
  const [items, heroes] = await Promise.all([
    apiRequest<unknown>("/info/items-full"),
    apiRequest<unknown>("/info/heroes-full"),
  ]);
  if (!Array.isArray(items) || !Array.isArray(heroes)) return null;
  return { items: withBoundedNames(items), heroes: withBoundedNames(heroes) };
}

// The document as the build lab reads it: a build id is always text, and
// one that is not known is left out rather than stored as null, which the
// build lab's strict reader would refuse whole.
function storedDocument(buildId: string | null, items: Item[], heroes: Hero[]): StoredCatalog {
  return buildId === null ? { items, heroes } : { build_id: buildId, items, heroes };
}

function byNumericId<T extends CatalogEntry>(list: T[] | null): Record<number, T> {
  const out: Record<number, T> = {};
  for (const entry of list ?? [])
    if (typeof entry === "object" && entry !== null && typeof entry.id === "number") out[entry.id] = entry;
  return out;
}

function byClassName(list: Item[] | null): Record<string, Item> {
  const out: Record<string, Item> = {};
  for (const entry of list ?? [])
    if (typeof entry === "object" && entry !== null && typeof entry.class_name === "string") out[entry.class_name] = entry;
  return out;
}

interface CatalogValue {
  heroes: Hero[] | null;
  items: Item[] | null;
  heroesById: Record<number, Hero>;
  itemsById: Record<number, Item>;
  itemsByClassName: Record<string, Item>;
  status: GameDataStatus;
}

const CatalogContext = createContext<CatalogValue>({
  heroes: null,
  items: null,
  heroesById: {},
  itemsById: {},
  itemsByClassName: {},
  status: { isLoading: true, error: null },
});

export function AppProvider({ children }: { children: ReactNode }) {
  const [heroes, setHeroes] = useState<Hero[] | null>(null);
  const [items, setItems] = useState<Item[] | null>(null);
  const [status, setStatus] = useState<GameDataStatus>({ isLoading: true, error: null });

  useStandingEffect((run) => {
    let buildId: string | null = null;
    let unsubscribe: (() => void) | null = null;
    let loadedOnce = false;

    // A build whose lists the backend does not give is asked again less and
    // less often, and never twice at once, however often the game reports it.
    const retries = new RetryBackoff();

    const load = async (forBuild: string | null, first: boolean): Promise<boolean> => {
      const lists = await fetchCatalog();
      if (!run.stands()) return false;
      if (lists) {
        loadedOnce = true;
        setItems(lists.items);
        setHeroes(lists.heroes);
        setStatus({ isLoading: false, error: null });
        if (forBuild !== null) buildId = forBuild;
        try {
          await appSettingSet("catalog", storedDocument(forBuild ?? buildId, lists.items, lists.heroes));
          await buildlabReloadCatalog();
        } catch {
          // The next start fetches again.
        }
        return true;
      }
      if (first) {
        console.error("Data loading error in AppProvider: one or more requests failed");
        setItems([]);
        setHeroes([]);
        setStatus({ isLoading: false, error: GAME_DATA_ERROR });
      }
      return false;
    };

    const onStatus = (reported: ReaderStatus | null | undefined) => {
      const next = buildIdOf(reported?.build_id);
      if (!run.stands() || next === null || next === buildId) return;
      const attempt = retries.begin(next);
      if (!attempt) return;
      void load(next, false).then((loaded) => (loaded ? attempt.succeeded() : attempt.failed()));
    };

    // Lists that could not be loaded at all are asked again as soon as the
    // backend answers again.
    const offBack = connectionStore.onBack("backend", () => {
      if (run.stands() && !loadedOnce) void load(null, false);
    });

    (async () => {
      let stored: unknown = null;
      try {
        stored = await appSettingGet("catalog");
      } catch {
        // Read as nothing stored.
      }
      if (!run.stands()) return;
      const usable = usableStored(stored);
      if (usable) {
        buildId = usable.buildId;
        loadedOnce = true;
        setItems(usable.items);
        setHeroes(usable.heroes);
        setStatus({ isLoading: false, error: null });
      } else {
        await load(null, true);
        if (!run.stands()) return;
      }
      unsubscribe = onEventWhileMounted("status", onStatus);
      getStatus().then(onStatus, () => {});
    })();

    return () => {
      unsubscribe?.();
      offBack();
    };
  }, []);

  const heroesById = useMemo(() => byNumericId(heroes), [heroes]);
  const itemsById = useMemo(() => byNumericId(items), [items]);
  const itemsByClassName = useMemo(() => byClassName(items), [items]);
  const value = useMemo(
    () => ({ heroes, items, heroesById, itemsById, itemsByClassName, status }),
    [heroes, items, heroesById, itemsById, itemsByClassName, status],
  );
  return <CatalogContext.Provider value={value}>{children}</CatalogContext.Provider>;
}

export const useHeroes = () => useContext(CatalogContext).heroes;
export const useHeroesById = () => useContext(CatalogContext).heroesById;
export const useItemsById = () => useContext(CatalogContext).itemsById;
export const useItemsByClassName = () => useContext(CatalogContext).itemsByClassName;
export const useGameDataStatus = () => useContext(CatalogContext).status;
