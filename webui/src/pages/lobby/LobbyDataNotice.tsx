// What the current match page cannot show yet, said once beside the teams:
// the game data (hero pictures) while it loads or after it failed, and the
// players' backend profiles (ranks, PP, careers, win chances) while they
// cannot be read. The players themselves come from the game and never wait.
import { CircleAlert, LoaderCircle } from "lucide-react";

import type { GameDataStatus } from "../../services/catalog";
import "./lobbyOffline.css";

export const GAME_DATA_LOADING_TEXT = "Loading game data… hero pictures fill in when it arrives.";
export const GAME_DATA_MISSING_TEXT =
  "Game data could not be loaded, so hero pictures are missing; heroes are named as the game reports them.";
export const PROFILES_UNREAD_TEXT =
  "Player data could not be read: ranks, PP, careers and win chances are not available. Retrying by itself.";

export function LobbyDataNotice({ gameData, profilesUnread }: { gameData: GameDataStatus; profilesUnread: boolean }) {
  const lines: string[] = [];
  if (gameData.isLoading) lines.push(GAME_DATA_LOADING_TEXT);
  else if (gameData.error) lines.push(GAME_DATA_MISSING_TEXT);
  if (profilesUnread) lines.push(PROFILES_UNREAD_TEXT);
  if (lines.length === 0) return null;
  const failed = profilesUnread || Boolean(gameData.error);
  return (
    <div className={`lobby-data-notice${failed ? " lobby-data-notice--failed" : ""}`} role="status">
      {failed ? <CircleAlert aria-hidden="true" /> : <LoaderCircle className="qm-spin" aria-hidden="true" />}
      <span className="lobby-data-notice__lines">
        {lines.map((line) => (
          <span key={line} className="lobby-data-notice__line">
            {line}
          </span>
        ))}
      </span>
    </div>
  );
}
