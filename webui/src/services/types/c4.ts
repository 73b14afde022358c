import type { ConnectionStatus } from "./lfg";

// The board game's document, pushed as `c4` and answered by `c4_get_state`.
// `gameState` and the list entries are the game service's JSON.
export type C4Status = "WAITING" | "ACTIVE" | "PLAYER1_WON" | "PLAYER2_WON" | "DRAW";

export interface C4GameState {
  status?: unknown;
  player1?: { displayName?: unknown; [field: string]: unknown } | null;
  player2?: { displayName?: unknown; [field: string]: unknown } | null;
  [field: string]: unknown;
}

export interface C4ActiveGame {
  gameCode?: unknown;
  gameType?: unknown;
  opponentName?: unknown;
  status?: unknown;
  isMyTurn?: unknown;
  lastMoveTimestamp?: unknown;
  [field: string]: unknown;
}

export interface C4RankedResult {
  winner?: unknown;
  yourRatingChange?: unknown;
  yourNewRating?: unknown;
  [field: string]: unknown;
}

export interface C4Document {
  connectionStatus: ConnectionStatus | string;
  gameCode: string | null;
  gameState: C4GameState | null;
  myPlayerNumber: 1 | 2 | null;
  isMyTurn: boolean;
  isWaiting: boolean;
  isGameOver: boolean;
  isInGame: boolean;
  mySwapRequested: boolean;
  opponentSwapRequested: boolean;
  // 6 rows of 7 cells, top row first: 0 empty, 1 or 2 a player's piece.
  gameBoard: number[][] | null;
  playerTurn: number;
  lastMove: { row: number; col: number } | null;
  player1HeroId: number;
  player2HeroId: number;
  isPersistentGame: boolean;
  lastMoveTimestamp: number | null;
  isRankedGame: boolean;
  expiresAt: number | null;
  player1Rating: unknown;
  player2Rating: unknown;
  isInRankedQueue: boolean;
  queuePosition: unknown;
  rankedMatchId: unknown;
  rankedOpponent: unknown;
  rankedGameResult: C4RankedResult | null;
  activeGames: C4ActiveGame[];
  activeGameCount: number;
  canStartNewGame: boolean;
  // Why the last connect failed and when the next try is due (ms).
  connectionError: string | null;
  nextAttemptAt: number | null;
}
