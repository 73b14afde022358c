// Which of a player's two ladders the interface shows: the game's own
// ("valve", the default, with a ladder position shown as MMR) or the
// product's PP ladder ("pp", with a PP score). One process-wide mode,
// stored as `general.rankDisplay`; every badge and average
// follows it and any badge may switch it.
//
//   initRankDisplay()            once at start-up
//   useRankDisplay()             the mode, re-rendering on change
//   setRankDisplay(mode)         apply and store
//   rankForDisplay(player, mode) the player's rank number on that ladder
//   averageDisplayRank(players, mode) → { rank, count }
//   ladderView(player)           both ladders of any player-like object
import { PREFS_CHANGED_EVENT, UserPreferences, type PreferenceStore } from "./prefs";
import { averageRank, MIN_RANK } from "./ranks";
import { FeedStore, useFeed } from "./stores/feedStore";

export type RankMode = "valve" | "pp";

// Only the exact text "pp" selects the PP ladder.
export const normaliseRankMode = (value: unknown): RankMode => (value === "pp" ? "pp" : "valve");

function storedMode(store: PreferenceStore): RankMode {
  const general = store.current()?.general;
  return normaliseRankMode(general && typeof general === "object" ? general.rankDisplay : undefined);
}

const mode = new FeedStore<RankMode>(storedMode(UserPreferences), {
  listenerFailed: (error) => console.error("[RankDisplay] listener error:", error),
});

export function currentRankDisplay(): RankMode {
  return mode.getSnapshot();
}

export function applyRankDisplay(next: unknown): void {
  mode.set(normaliseRankMode(next));
}

let initialised = false;

// Applies the stored mode once the preferences have loaded, then follows
// every change made elsewhere (the settings page) through the prefs event.
export async function initRankDisplay(store: PreferenceStore = UserPreferences): Promise<void> {
  if (!initialised) {
    initialised = true;
    window.addEventListener(PREFS_CHANGED_EVENT, () => applyRankDisplay(storedMode(store)));
  }
  await store.load();
  applyRankDisplay(storedMode(store));
}

export function useRankDisplay(): RankMode {
  return useFeed(mode);
}

export async function setRankDisplay(next: RankMode, store: PreferenceStore = UserPreferences): Promise<void> {
  applyRankDisplay(next);
  try {
    const saved = await store.set("general", "rankDisplay", normaliseRankMode(next));
    if (!saved) console.error("[RankDisplay] failed to persist mode:", "the preferences were not saved");
  } catch (error) {
    console.error("[RankDisplay] failed to persist mode:", error);
  }
}

// ---- ladders of a player ------------------------------------------------------

export interface RankedPlayerLike {
  valveRankNumber?: number | null;
  valveDisplayRank?: number | null;
  valveFlatProgress?: number | null;
  valveCalibrationGamesLeft?: number | null;
  estimatedRankNumber?: number | null;
  ppScore?: number | null;
  calibrationMatches?: number | null;
}

export interface LadderView {
  valveRankNumber: number | null;
  valveFlatProgress: number | null;
  valveCalibrationGamesLeft: number | null;
  ppRankNumber: number | null;
  ppScore: number | null;
  calibrationMatches: number | null;
}

const num = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);

export function ladderView(player: RankedPlayerLike | null | undefined): LadderView | null {
  if (!player) return null;
  return {
    valveRankNumber: num(player.valveRankNumber) ?? num(player.valveDisplayRank),
    valveFlatProgress: num(player.valveFlatProgress),
    valveCalibrationGamesLeft: num(player.valveCalibrationGamesLeft),
    ppRankNumber: num(player.estimatedRankNumber),
    ppScore: num(player.ppScore),
    calibrationMatches: num(player.calibrationMatches),
  };
}

// Games left minus one, not below 0; null when the field is absent.
export function valveCalibrationCount(view: LadderView | null): number | null {
  if (!view || view.valveCalibrationGamesLeft === null) return null;
  return Math.max(0, view.valveCalibrationGamesLeft - 1);
}

export function rankForDisplay(player: RankedPlayerLike | null | undefined, as: RankMode = currentRankDisplay()): number | null {
  const view = ladderView(player);
  if (!view) return null;
  return as === "pp" ? view.ppRankNumber : view.valveRankNumber;
}

// Too few ranked players make the Valve average misleading: below four it
// is no rank at all.
const VALVE_MIN_PLAYERS = 4;

export function averageDisplayRank(
  players: ReadonlyArray<RankedPlayerLike | null | undefined>,
  as: RankMode = currentRankDisplay(),
): { rank: number | null; count: number } {
  const ranks = players.map((player) => rankForDisplay(player, as)).filter((r): r is number => r !== null && r >= MIN_RANK);
  if (as === "valve" && ranks.length < VALVE_MIN_PLAYERS) return { rank: null, count: ranks.length };
  return { rank: averageRank(ranks), count: ranks.length };
}
