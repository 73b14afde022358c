// The game column: whose turn it is, the 6 by 7 board with both players'
// pieces, the drop of the last piece, where the player's piece would land,
// a row of column buttons and the result once the game is over. The board
// only refuses presses that cannot be moves; the service decides the rest.
import { useState, type CSSProperties } from "react";

import archmotherTokenUrl from "../../assets/archmotherToken.svg";
import hiddenKingTokenUrl from "../../assets/hiddenKingToken.svg";
import { StyledButton } from "../../components";
import { Panel } from "../../look";
import { useHeroesById, type Hero } from "../../services/catalog";
import { BOARD_COLUMNS, BOARD_ROWS, c4Store, useC4, winnerText, type C4Store } from "../../services/stores/c4";

const EMPTY_BOARD: number[][] = Array.from({ length: BOARD_ROWS }, () => Array(BOARD_COLUMNS).fill(0));

export const TOKEN_URLS: Record<1 | 2, string> = { 1: hiddenKingTokenUrl, 2: archmotherTokenUrl };

// The lowest empty cell of a column, or null when the column is full.
export function landingRow(board: number[][], column: number): number | null {
  for (let row = BOARD_ROWS - 1; row >= 0; row -= 1) if (board[row]?.[column] === 0) return row;
  return null;
}

interface TurnState {
  isMyTurn: boolean;
  isInGame: boolean;
  isGameOver: boolean;
  isWaiting: boolean;
}

export function columnPlayable(board: number[][], column: number, state: TurnState): boolean {
  return state.isMyTurn && state.isInGame && !state.isGameOver && !state.isWaiting && board[0]?.[column] === 0;
}

export function turnHeader(state: TurnState, winner: string): string {
  if (!state.isInGame) return "Create or join a game to play";
  if (state.isWaiting) return "Waiting for opponent...";
  if (state.isGameOver) return winner;
  return state.isMyTurn ? "Your Turn" : "Opponent's Turn";
}

const heroImage = (hero: Hero | undefined): string | null => {
  const image = hero?.images?.minimap_image_webp;
  return typeof image === "string" && image !== "" ? image : null;
};

function Piece({ player, heroImageUrl, className, style }: {
  player: 1 | 2;
  heroImageUrl: string | null;
  className?: string;
  style?: CSSProperties;
}) {
  return (
    <div className={["c4-piece", `c4-piece--p${player}`, className].filter(Boolean).join(" ")} style={style}>
      <img className="c4-piece__token" src={TOKEN_URLS[player]} alt="" />
      {heroImageUrl && <img className="c4-piece__hero" src={heroImageUrl} alt="" />}
    </div>
  );
}

export function C4Board({ store = c4Store }: { store?: C4Store }) {
  const state = useC4(store);
  const heroesById = useHeroesById();
  const [hovered, setHovered] = useState<number | null>(null);
  const board = state.gameBoard ?? EMPTY_BOARD;
  const winner = winnerText(state.gameState?.status, state.myPlayerNumber);
  const heroOf = (player: 1 | 2) => heroImage(heroesById[player === 1 ? state.player1HeroId : state.player2HeroId]);
  // No move can reach the service while its socket is down.
  const connected = state.connectionStatus === "connected";
  const playable = (column: number) => connected && columnPlayable(board, column, state);

  const turnPlayer: 1 | 2 = state.playerTurn === 2 ? 2 : 1;
  const preview =
    hovered !== null && state.isMyTurn && playable(hovered) ? { row: landingRow(board, hovered), col: hovered } : null;

  const cells = board.flatMap((row, rowIndex) =>
    row.map((cell, column) => {
      const isLast = state.lastMove?.row === rowIndex && state.lastMove?.col === column;
      const canPlay = playable(column);
      return (
        <div
          key={`${rowIndex}-${column}`}
          className={canPlay ? "c4-cell is-playable" : "c4-cell"}
          data-row={rowIndex}
          data-col={column}
          onMouseEnter={() => setHovered(column)}
          onClick={canPlay ? () => store.makeMove(column) : undefined}
        >
          {cell === 1 || cell === 2 ? (
            <Piece
              key={`${cell}-${isLast}`}
              player={cell}
              heroImageUrl={heroOf(cell)}
              className={isLast ? "c4-piece--drop" : undefined}
              style={isLast ? ({ "--drop-cells": rowIndex + 1 } as CSSProperties) : undefined}
            />
          ) : preview && preview.row === rowIndex && preview.col === column ? (
            <Piece player={turnPlayer} heroImageUrl={heroOf(turnPlayer)} className="c4-piece--preview" />
          ) : null}
        </div>
      );
    }),
  );

  return (
    <Panel title={turnHeader(state, winner)} className="c4-board-panel" contentClassName="c4-board-panel__content">
      <div className="c4-board-area">
        <div className="c4-board-stack">
          <div className="c4-board" aria-label="Board" onMouseLeave={() => setHovered(null)}>
            {cells}
            {state.isGameOver && (
              <div className="c4-result" role="dialog" aria-label={winner || "Game over"}>
                <h3 className="c4-result__title">{winner}</h3>
                <StyledButton variant="primary" onClick={() => store.rematch()}>
                  Rematch
                </StyledButton>
              </div>
            )}
          </div>
          <div className="c4-columns">
            {Array.from({ length: BOARD_COLUMNS }, (_, column) => (
              <StyledButton
                key={column}
                className="c4-column-button"
                disabled={!playable(column)}
                aria-label={`Drop in column ${column + 1}`}
                onClick={() => store.makeMove(column)}
                onMouseEnter={() => setHovered(column)}
                onMouseLeave={() => setHovered(null)}
                onFocus={() => setHovered(column)}
                onBlur={() => setHovered(null)}
              >
                {column + 1}
              </StyledButton>
            ))}
          </div>
        </div>
      </div>
    </Panel>
  );
}
