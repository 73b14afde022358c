// Before the match roster exists (the hideout with a party, a lobby): the
// players already with the local player, with both ladders, the hero and
// the career line.
import { DualRankBadge } from "../../components/PlayerRankBadge";
import { Panel } from "../../look";
import type { Hero } from "../../services/catalog";
import type { PlayerData } from "../../services/types";
import { HeroPicture } from "../../components/HeroPicture";
import { CareerStatsLine } from "./CareerStatsLine";
import { NOT_AVAILABLE, NoHeroPicture } from "./LobbyPlayerRow";
import { accountOfSteamId, type LobbyRow } from "./roster";

export interface YourLobbyPanelProps {
  players: readonly LobbyRow[];
  profiles: Readonly<Record<string, PlayerData>>;
  localSteamId: string | null;
  heroesById: Readonly<Record<number, Hero>>;
  // Accounts whose profile could not be read, and those still being read.
  unread?: ReadonlySet<string>;
  loading?: ReadonlySet<string>;
}

export function YourLobbyPanel({ players, profiles, localSteamId, heroesById, unread, loading }: YourLobbyPanelProps) {
  return (
    <Panel title="Your Lobby" className="your-lobby">
      <p className="lobby-text">The players in your lobby. The full match roster appears once the match starts.</p>
      <div className="your-lobby__rows">
        {players.map((row, index) => {
          const local = row.is_local || (localSteamId !== null && row.steam_id === localSteamId);
          const account = accountOfSteamId(row.steam_id ?? (local ? localSteamId : null));
          const profile = account ? profiles[account] : undefined;
          const hero = row.hero_id !== null ? heroesById[row.hero_id] : undefined;
          const notRead = account !== null && unread?.has(account) === true;
          const pending = account !== null && loading?.has(account) === true;
          return (
            <div key={row.steam_id ?? `local-${index}`} className={`lobby-row${local ? " lobby-row--local" : ""}`}>
              <span className="lobby-row__rank">
                <DualRankBadge player={profile} height={2.6} unavailable={notRead} pending={pending} />
              </span>
              <span className="lobby-row__hero">
                {row.hero_id === null ? <NoHeroPicture /> : <HeroPicture hero={hero} kind="minimap" fallbackName={row.hero_name} />}
              </span>
              <span className="lobby-row__career">
                <CareerStatsLine
                  name={profile?.name || row.player_name || "Unknown"}
                  matches={profile?.totalMatches}
                  winRate={profile?.winRate}
                  avgKills={profile?.avgKills}
                  avgDeaths={profile?.avgDeaths}
                  avgAssists={profile?.avgAssists}
                  emptyMessage={notRead ? NOT_AVAILABLE : undefined}
                />
              </span>
            </div>
          );
        })}
      </div>
    </Panel>
  );
}
