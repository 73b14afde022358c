// One player of the current match: both rank ladders, the hero's picture,
// the career line, the record on this hero, and up to four insight tags.
// A player with an account is a button (click, Enter or Space) that opens
// the player's profile on the product site.
import { memo, type KeyboardEvent } from "react";

import { DualRankBadge } from "../../components/PlayerRankBadge";
import { RankBadge } from "../../components/RankBadge";
import type { Hero } from "../../services/catalog";
import { openExternal } from "../../services/commands";
import { SITE_ORIGIN } from "../../services/hosts";
import type { PlayerData, RecentResult } from "../../services/types";
import { HeroPicture } from "../../components/HeroPicture";
import { CareerStatsLine } from "./CareerStatsLine";
import { computePlayerTags } from "./insights";
import { accountOfSteamId, type LobbyRow } from "./roster";
import { TagList } from "./TagList";

export const SHOWN_TAGS = 4;

export interface LobbyPlayerRowProps {
  row: LobbyRow;
  profile: PlayerData | null | undefined;
  heroesById: Readonly<Record<number, Hero>>;
  isLocal: boolean;
  recent: readonly RecentResult[] | null | undefined;
  heroesHidden: boolean;
  // Street Brawl, like a hidden hero, gives the tags no hero.
  streetBrawl?: boolean;
  // The profile's load is still running.
  loading?: boolean;
  // The profile could not be read: its figures are not available.
  unread?: boolean;
  className?: string;
}

export function profileUrl(account: string | null): string | null {
  return account && SITE_ORIGIN ? `${SITE_ORIGIN}/profile/${account}` : null;
}

export const NOT_AVAILABLE = "Not available";

function heroLineMessage(loading: boolean, unread: boolean, profile: PlayerData | null | undefined) {
  if (unread || profile?.heroUnread) return NOT_AVAILABLE;
  if (loading && !profile) return <span className="career-line__loading">Loading…</span>;
  return "No data on this hero";
}

const NO_HERO_TITLE = "No hero picked yet";

// The picture cell of a player who has not picked a hero: said in words,
// not an empty frame.
export function NoHeroPicture() {
  return (
    <span className="hero-picture hero-picture--placeholder hero-picture-named" title={NO_HERO_TITLE}>
      No hero
    </span>
  );
}

function HeroLine({ profile, hero, heroName, hidden, picked, loading, unread }: {
  profile: PlayerData | null | undefined;
  hero: Hero | undefined;
  heroName: string;
  hidden: boolean;
  picked: boolean;
  loading: boolean;
  unread: boolean;
}) {
  if (hidden)
    return <CareerStatsLine className="hero-line" name="hero hidden" emptyMessage="Shown when the match starts" />;
  // No "on" before a hero nobody has picked, and no record to show for it.
  if (!picked) return <CareerStatsLine className="hero-line" name="no hero yet" emptyMessage="Shown once a hero is picked" />;
  const rank = profile?.heroEstimatedRankNumber;
  const name = (
    <span className="hero-line__name">
      {typeof rank === "number" && rank > 0 && (
        <RankBadge rankNumber={rank} height={2} showName={false} calibrationMatches={profile?.heroCalibrationMatches ?? -1} />
      )}
      <span>on</span>
      <HeroPicture hero={hero} kind="minimap" className="hero-line__picture" fallbackName={heroName} />
    </span>
  );
  return (
    <CareerStatsLine
      className="hero-line"
      name={name}
      matches={profile?.heroMatches}
      winRate={profile?.heroWinRate}
      emptyMessage={heroLineMessage(loading, unread, profile)}
    />
  );
}

function careerMessage(loading: boolean, unread: boolean, profile: PlayerData | null | undefined) {
  if (profile) return undefined;
  if (loading) return <span className="career-line__loading">Loading stats…</span>;
  return unread ? NOT_AVAILABLE : undefined;
}

function PlayerRow({ row, profile, heroesById, isLocal, recent, heroesHidden, streetBrawl = false, loading = false, unread = false, className }: LobbyPlayerRowProps) {
  const hidden = heroesHidden && row.hero_id === null;
  const tags = computePlayerTags(profile, hidden || streetBrawl ? null : row.hero_id, recent).slice(0, SHOWN_TAGS);
  const url = profileUrl(accountOfSteamId(row.steam_id));
  const name = profile?.name || row.player_name || "Unknown";
  const hero = row.hero_id !== null ? heroesById[row.hero_id] : undefined;

  const open = () => {
    if (url) openExternal(url).catch((error) => console.error("[LobbyPlayerRow] open profile failed:", error));
  };
  const onKey = (event: KeyboardEvent) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      open();
    }
  };
  const classes = ["lobby-row", isLocal && "lobby-row--local", url && "lobby-row--link", className].filter(Boolean).join(" ");
  const button = url ? { role: "button", tabIndex: 0, onClick: open, onKeyDown: onKey, title: `Open ${name}'s Quillmarsh profile` } : {};
  return (
    <div className={classes} data-slot={row.slot} data-steam-id={row.steam_id ?? undefined} {...button}>
      <span className="lobby-row__rank">
        <DualRankBadge player={profile} height={2.6} unavailable={unread} pending={loading} />
      </span>
      <span className="lobby-row__hero" title={hidden ? "Hero hidden until the match starts" : undefined}>
        {hidden ? (
          <span className="hero-picture hero-picture--placeholder" aria-hidden="true" />
        ) : row.hero_id === null ? (
          <NoHeroPicture />
        ) : (
          <HeroPicture hero={hero} kind="minimap" fallbackName={row.hero_name} />
        )}
      </span>
      <span className="lobby-row__career">
        <CareerStatsLine
          name={name}
          matches={profile?.totalMatches}
          winRate={profile?.winRate}
          avgKills={profile?.avgKills}
          avgDeaths={profile?.avgDeaths}
          avgAssists={profile?.avgAssists}
          emptyMessage={careerMessage(loading, unread, profile)}
        />
      </span>
      <span className="lobby-row__spacer" />
      <span className="lobby-row__hero-line">
        <HeroLine
          profile={profile}
          hero={hero}
          heroName={row.hero_name}
          hidden={hidden}
          picked={row.hero_id !== null}
          loading={loading}
          unread={unread}
        />
      </span>
      <TagList tags={tags} />
    </div>
  );
}

// Live counters change every second and are not drawn here: a row redraws
// only for what it shows.
const sameRow = (a: LobbyPlayerRowProps, b: LobbyPlayerRowProps) =>
  a.profile === b.profile &&
  a.recent === b.recent &&
  a.isLocal === b.isLocal &&
  a.heroesHidden === b.heroesHidden &&
  a.streetBrawl === b.streetBrawl &&
  a.loading === b.loading &&
  a.unread === b.unread &&
  a.heroesById === b.heroesById &&
  a.className === b.className &&
  a.row.hero_id === b.row.hero_id &&
  a.row.player_name === b.row.player_name &&
  a.row.hero_name === b.row.hero_name &&
  a.row.steam_id === b.row.steam_id &&
  a.row.slot === b.row.slot;

export const LobbyPlayerRow = memo(PlayerRow, sameRow);
