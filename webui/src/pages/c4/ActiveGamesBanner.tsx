// The player's open games above the page while no game is on the board:
// rejoin one, or abandon it to make room for a new one.
import { TriangleAlert } from "lucide-react";

import { StyledButton } from "../../components";
import { c4Store, useC4, type C4Store } from "../../services/stores/c4";
import { serviceNumber, serviceText } from "../../services/stores/serviceText";
import type { C4ActiveGame } from "../../services/types/c4";
import { relativeTime, useMinuteClock } from "./c4Text";

function statusText(game: C4ActiveGame): string {
  if (game.status === "WAITING") return "Waiting for opponent";
  return game.isMyTurn === true ? "Your turn" : "Opponent's turn";
}

export function ActiveGamesBanner({ store = c4Store }: { store?: C4Store }) {
  const { isInGame, activeGames, activeGameCount, canStartNewGame } = useC4(store);
  const shown = !isInGame && activeGames.length > 0;
  const now = useMinuteClock(shown);
  if (!shown) return null;
  return (
    <section className="c4-active-games" aria-label="Active Games">
      <header className="c4-active-games__header">
        <h2 className="c4-active-games__title">Active Games</h2>
        <span className="c4-active-games__count">{activeGameCount}</span>
        {!canStartNewGame && (
          <span className="c4-active-games__limit" role="note">
            <TriangleAlert aria-hidden="true" />
            Maximum 3 games reached. Complete or abandon a game to start a new one.
          </span>
        )}
      </header>
      <ul className="c4-active-games__list">
        {activeGames.map((game, index) => {
          const code = serviceText(game.gameCode);
          const lastMove = serviceNumber(game.lastMoveTimestamp);
          return (
            <li
              key={code ?? `game-${index}`}
              className={game.isMyTurn === true ? "c4-active-game is-my-turn" : "c4-active-game"}
            >
              <span className="c4-badge">{serviceText(game.gameType, "")}</span>
              <span className="c4-active-game__opponent">vs {serviceText(game.opponentName, "Opponent")}</span>
              <span className="c4-active-game__status">
                {statusText(game)}
                {lastMove !== null && ` • Last move ${relativeTime(lastMove, now)}`}
              </span>
              <span className="c4-active-game__actions">
                <StyledButton variant="primary" disabled={code === null} onClick={() => code && store.rejoin(code)}>
                  Rejoin
                </StyledButton>
                <StyledButton variant="danger" disabled={code === null} onClick={() => code && store.abandon(code)}>
                  Abandon
                </StyledButton>
              </span>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
