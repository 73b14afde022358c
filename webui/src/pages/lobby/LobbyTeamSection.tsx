// One side of the current match: its average rank and PP, its identity,
// its predicted chance to win, and its players ordered by PP. Drawn again
// only when the side's players, the profiles, the streaks, the hidden-hero
// state or the chance change, never for live counters.
import { memo } from "react";

import { HoverTooltip } from "../../components/HoverTooltip";
import { RankBadge } from "../../components/RankBadge";
import { PpScore } from "../../components/ScoreChips";
import type { Hero } from "../../services/catalog";
import { averageDisplayRank, useRankDisplay } from "../../services/rankDisplay";
import type { PlayerData } from "../../services/types";
import { TeamIdentity } from "../../components/TeamIdentity";
import type { WinChanceSource } from "./insights";
import { LobbyPlayerRow } from "./LobbyPlayerRow";
import { accountOfSteamId, type LobbyRow, type Side } from "./roster";
import type { Streaks } from "./useStreaks";

export interface SideChance {
  probability: number;
  source: WinChanceSource;
}

const CHANCE_TEXT: Record<string, { label: string; tooltip: string }> = {
  "wr+pp": {
    label: "Avg WR + PP win chance",
    tooltip:
      "Averages two predictions: one from team avg career win rate, one from team avg Quillmarsh PP. Does not account for draft, hero matchups, or items.",
  },
  wr: {
    label: "Avg WR win chance",
    tooltip: "Predicted from team avg career win rate. Does not account for draft, hero matchups, or items.",
  },
  pp: {
    label: "Avg PP win chance",
    tooltip: "Predicted from team avg Quillmarsh PP. Does not account for draft, hero matchups, or items.",
  },
  badge: {
    label: "Avg rank win chance",
    tooltip: "Predicted from team avg rank badge. Does not account for draft, hero matchups, or items.",
  },
};

export const chanceText = (source: string) => CHANCE_TEXT[source] ?? CHANCE_TEXT["wr+pp"];

// The chip keeps its tooltip reachable from the keyboard.
function ChanceChip({ chance }: { chance: SideChance }) {
  const percent = Math.round(chance.probability * 100);
  const { label, tooltip } = chanceText(chance.source);
  return (
    <HoverTooltip content={<span className="win-chance__tooltip">{tooltip}</span>} position="bottom">
      <span className={`win-chance ${percent > 50 ? "win-chance--favoured" : "win-chance--underdog"}`} aria-label={`${label}: ${percent}%`}>
        <span className="win-chance__label">{label}</span>
        <span className="win-chance__value">{`${percent}%`}</span>
      </span>
    </HoverTooltip>
  );
}

export interface LobbyTeamSectionProps {
  side: Side;
  rows: readonly LobbyRow[];
  profiles: Readonly<Record<string, PlayerData>>;
  streaks: Streaks;
  loading: ReadonlySet<string>;
  // Accounts whose profile could not be read.
  unread: ReadonlySet<string>;
  heroesById: Readonly<Record<number, Hero>>;
  localSteamId: string | null;
  heroesHidden: boolean;
  streetBrawl: boolean;
  chance: SideChance | null;
}

const ppOf = (profile: PlayerData | undefined) => (typeof profile?.ppScore === "number" ? profile.ppScore : 0);

function TeamSection({ side, rows, profiles, streaks, loading, unread, heroesById, localSteamId, heroesHidden, streetBrawl, chance }: LobbyTeamSectionProps) {
  const mode = useRankDisplay();
  const players = rows.map((row) => {
    const account = accountOfSteamId(row.steam_id);
    return { row, account, profile: account ? profiles[account] : undefined };
  });
  // Array.prototype.sort is stable: equal PP keeps slot order.
  players.sort((a, b) => ppOf(b.profile) - ppOf(a.profile));
  const known = players.flatMap((p) => (p.profile ? [p.profile] : []));
  const { rank } = averageDisplayRank(known, mode);
  const pps = known.map((p) => p.ppScore).filter((v): v is number => typeof v === "number" && v > 0);
  const avgPp = pps.length ? Math.round(pps.reduce((a, b) => a + b, 0) / pps.length) : null;
  // An average over players whose ranks could not be read, or are still
  // being read, is not known.
  const averageUnread = rank === null && players.some((p) => p.account !== null && unread.has(p.account));
  const averagePending = rank === null && players.some((p) => p.account !== null && loading.has(p.account));

  return (
    <section className={`lobby-team lobby-team--${side}`} data-side={side}>
      <header className="lobby-team__header">
        <span className="lobby-team__average">
          {averageUnread || averagePending ? (
            <span
              className="rank-unavailable lobby-team-average-unavailable"
              title={averageUnread ? "Team average not available: ranks could not be read" : "Team average loading…"}
            >
              {averageUnread ? "—" : "…"}
            </span>
          ) : (
            <RankBadge rankNumber={rank} height={3.2} showName={false} />
          )}
          {avgPp !== null && <PpScore rankNumber={rank} ppScore={avgPp} size="small" />}
          <span className="lobby-team__avg">Avg</span>
        </span>
        <TeamIdentity team={side === "amber" ? 2 : 3} />
        {chance && <ChanceChip chance={chance} />}
      </header>
      <div className="lobby-team__rows">
        {players.length === 0 ? (
          <div className="lobby-team__waiting">Waiting for players...</div>
        ) : (
          players.map(({ row, account, profile }) => (
            <LobbyPlayerRow
              key={row.slot}
              row={row}
              profile={profile}
              heroesById={heroesById}
              isLocal={row.is_local || (localSteamId !== null && row.steam_id === localSteamId)}
              recent={account ? streaks[account] : undefined}
              heroesHidden={heroesHidden}
              streetBrawl={streetBrawl}
              loading={account !== null && loading.has(account)}
              unread={account !== null && unread.has(account)}
            />
          ))
        )}
      </div>
    </section>
  );
}

export const LobbyTeamSection = memo(TeamSection);
