// The four-in-a-row page's mirror of the board game's `c4` document (the
// program's record, taken as it comes), with the player's own choices
// beside it. It is one module-level store kept for the whole run: a
// reopened page shows the last document at once. The game itself is the
// service's; this only sends intents and shows verdicts.
import {
  appSettingGet,
  appSettingSet,
  c4Abandon,
  c4CancelQueue,
  c4ClearRankedResult,
  c4Create,
  c4GetState,
  c4Join,
  c4Leave,
  c4MakeMove,
  c4QueueRanked,
  c4Rejoin,
  c4Rematch,
  c4RefreshActiveGames,
  c4RequestSwap,
  c4SetActive,
  c4UpdateHero,
} from "../commands";
import type { C4Document } from "../types/c4";
import { FeatureActivation } from "./featureActivation";
import { FeedStore, useFeed, type Feed } from "./feedStore";
import { forgetSocket, NO_LINK_TROUBLE, reportSocket } from "./socketLink";

export const DISPLAY_NAME_KEY = "c4_display_name";
export const HERO_ID_KEY = "c4_hero_id";
export const DISPLAY_NAME_MAX = 20;

export const C4_DEFAULTS: C4Document = {
  connectionStatus: "disconnected",
  gameCode: null,
  gameState: null,
  myPlayerNumber: null,
  isMyTurn: false,
  isWaiting: false,
  isGameOver: false,
  isInGame: false,
  mySwapRequested: false,
  opponentSwapRequested: false,
  gameBoard: null,
  playerTurn: 1,
  lastMove: null,
  player1HeroId: 15,
  player2HeroId: 2,
  isPersistentGame: false,
  lastMoveTimestamp: null,
  isRankedGame: false,
  expiresAt: null,
  player1Rating: null,
  player2Rating: null,
  isInRankedQueue: false,
  queuePosition: null,
  rankedMatchId: null,
  rankedOpponent: null,
  rankedGameResult: null,
  activeGames: [],
  activeGameCount: 0,
  canStartNewGame: true,
  ...NO_LINK_TROUBLE,
};

export interface C4Choices {
  displayName: string;
  selectedHeroId: number;
  playAs: 1 | 2;
  persistent: boolean;
  accountId: string | null;
  steamName: string | null;
}

export interface C4Snapshot extends C4Document, C4Choices {}

const CHOICE_DEFAULTS: C4Choices = {
  displayName: "Player",
  selectedHeroId: 15,
  playAs: 1,
  persistent: false,
  accountId: null,
  steamName: null,
};

const integer = (value: unknown): number | null => (Number.isSafeInteger(value) ? (value as number) : null);

// The board the page draws: the program sends it only as 6 rows of 7.
export const BOARD_ROWS = 6;
export const BOARD_COLUMNS = 7;

// The stored name is taken only as non-empty text that fits the field; the
// stored hero only as a whole number.
export function storedDisplayName(value: unknown): string | null {
  return typeof value === "string" && value.trim() !== "" && value.length <= DISPLAY_NAME_MAX ? value : null;
}

export function storedHeroId(value: unknown): number | null {
  return integer(value);
}

export type WinnerText = "You Win!" | "You Lose!" | "Draw!" | "";

export function winnerText(status: unknown, myPlayerNumber: number | null): WinnerText {
  if (status === "DRAW") return "Draw!";
  if (status === "PLAYER1_WON") return myPlayerNumber === 1 ? "You Win!" : "You Lose!";
  if (status === "PLAYER2_WON") return myPlayerNumber === 2 ? "You Win!" : "You Lose!";
  return "";
}

export class C4Store {
  private readonly state = new FeedStore<C4Snapshot>({ ...C4_DEFAULTS, ...CHOICE_DEFAULTS });
  readonly feed: Feed<C4Snapshot> = this.state;
  private readonly activity = new FeatureActivation({
    event: "c4",
    name: "C4Store",
    readState: () => c4GetState(),
    setActive: (flag) => c4SetActive(flag),
    accept: (payload) => this.accept(payload),
    prepare: () => this.readPrefs(),
    onIdle: () => forgetSocket("board"),
  });

  current = (): C4Snapshot => this.state.getSnapshot();

  accept(document: C4Document): void {
    this.state.patch(document);
    reportSocket("board", this.current().connectionStatus, this.current());
  }

  // The name the player plays under.
  playingName(): string {
    const { steamName, displayName } = this.current();
    return steamName || displayName || "Player";
  }

  winnerText(): WinnerText {
    return winnerText(this.current().gameState?.status, this.current().myPlayerNumber);
  }

  // ---- activity ------------------------------------------------------------

  // Counts the page's openings; the first one of the run reads the stored
  // choices, the first of each stretch turns the board game's connection
  // on. `then` runs once the connection is asked for, so what it sends
  // travels on that connection. Returns the matching deactivation.
  activate(then?: () => void): () => void {
    return this.activity.activate(then);
  }

  private async readPrefs(): Promise<void> {
    try {
      const [name, hero] = await Promise.all([appSettingGet(DISPLAY_NAME_KEY), appSettingGet(HERO_ID_KEY)]);
      const patch: Partial<C4Snapshot> = {};
      const storedName = storedDisplayName(name);
      const storedHero = storedHeroId(hero);
      if (storedName !== null) patch.displayName = storedName;
      if (storedHero !== null) patch.selectedHeroId = storedHero;
      this.state.patch(patch);
    } catch (error) {
      console.error("[C4Store] Error loading prefs:", error);
    }
  }

  // ---- the player's choices --------------------------------------------------

  setAccount(accountId: string | null, steamName: string | null): void {
    if (accountId === this.current().accountId && steamName === this.current().steamName) return;
    this.state.patch({ accountId, steamName });
  }

  setDisplayName(name: string): void {
    const displayName = name.slice(0, DISPLAY_NAME_MAX);
    this.state.patch({ displayName });
    appSettingSet(DISPLAY_NAME_KEY, displayName).catch(() => {});
  }

  setPlayAs(playAs: 1 | 2): void {
    this.state.patch({ playAs });
  }

  setPersistent(persistent: boolean): void {
    this.state.patch({ persistent });
  }

  updateHero(value: string | number): void {
    const heroId = typeof value === "number" ? value : parseInt(value, 10);
    if (!Number.isSafeInteger(heroId)) return;
    this.state.patch({ selectedHeroId: heroId });
    appSettingSet(HERO_ID_KEY, heroId).catch(() => {});
    this.run("update hero", () => c4UpdateHero(heroId));
  }

  // ---- intents ---------------------------------------------------------------

  private run(what: string, call: () => Promise<unknown>): void {
    call().catch((error) => console.error(`[C4Store] ${what} failed:`, error));
  }

  createGame(persistent: boolean): void {
    const { selectedHeroId, playAs } = this.current();
    this.run("create", () => c4Create(this.playingName(), selectedHeroId, playAs, persistent));
  }

  joinGame(code: string): void {
    const trimmed = code.trim();
    if (trimmed === "") return;
    this.run("join", () => c4Join(trimmed, this.playingName(), this.current().selectedHeroId));
  }

  makeMove(column: number): void {
    this.run("move", () => c4MakeMove(column));
  }

  requestSwap(): void {
    this.run("swap", () => c4RequestSwap());
  }

  rematch(): void {
    this.run("rematch", () => c4Rematch());
  }

  leaveGame(): void {
    this.run("leave", () => c4Leave());
  }

  queueRanked(): void {
    this.run("queue", () => c4QueueRanked(this.playingName(), this.current().selectedHeroId));
  }

  cancelQueue(): void {
    this.run("cancel queue", () => c4CancelQueue());
  }

  clearRankedResult(): void {
    this.run("clear ranked result", () => c4ClearRankedResult());
  }

  refreshActiveGames(): void {
    this.run("refresh active games", () => c4RefreshActiveGames());
  }

  rejoin(code: string): void {
    this.run("rejoin", () => c4Rejoin(code));
  }

  abandon(code: string): void {
    this.run("abandon", () => c4Abandon(code));
  }
}

export const c4Store = new C4Store();

export function useC4(store: C4Store = c4Store): C4Snapshot {
  return useFeed(store.feed);
}
