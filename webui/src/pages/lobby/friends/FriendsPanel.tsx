// The local party with ranks and what each member is doing, and the Steam
// friends who are in the game right now. The panel holds the friends store
// while it is shown, which keeps the friends worker scanning. A party
// member who drops out of the live data for a moment stays listed for 12 s.
import { useEffect, useRef, useState, type ReactNode } from "react";

import { PlayerRankBadge } from "../../../components/PlayerRankBadge";
import { RankBadge } from "../../../components/RankBadge";
import type { Hero } from "../../../services/catalog";
import { useLiveSelector } from "../../../services/live";
import { averageDisplayRank, useRankDisplay } from "../../../services/rankDisplay";
import { rankColor, rankName } from "../../../services/ranks";
import type { PlayerData } from "../../../services/types";
import type { FriendEntry } from "../../../services/types/friends";
import { HeroPicture } from "../../../components/HeroPicture";
import { accountOfSteamId, lobbyRowOf, type LobbyRow } from "../roster";
import { friendStatusText, friendsStore, isShownFriend, useFriends, type FriendsStore } from "./friendsStore";

export const LINGER_MS = 12000;
export const SWEEP_MS = 2000;
export const PARTY_ROWS = 6;

const keyOf = (row: LobbyRow) => (row.is_local ? "local" : row.steam_id ? row.steam_id : `slot-${row.slot}`);

// Every entry of the input under its key with the time it was last seen;
// entries unseen for more than 12 s are dropped on the next sweep.
function useLingering(entries: readonly LobbyRow[]): LobbyRow[] {
  const held = useRef(new Map<string, { entry: LobbyRow; seen: number }>());
  const lastInput = useRef<readonly LobbyRow[] | null>(null);
  const [, redraw] = useState(0);
  if (lastInput.current !== entries) {
    lastInput.current = entries;
    const now = Date.now();
    for (const entry of entries) held.current.set(keyOf(entry), { entry, seen: now });
  }
  useEffect(() => {
    const timer = setInterval(() => {
      const now = Date.now();
      let dropped = false;
      for (const [key, { seen }] of held.current)
        if (now - seen > LINGER_MS) {
          held.current.delete(key);
          dropped = true;
        }
      if (dropped) redraw((n) => n + 1);
    }, SWEEP_MS);
    return () => clearInterval(timer);
  }, []);
  return [...held.current.values()].map((v) => v.entry);
}

function useHeldStore(store: FriendsStore) {
  useEffect(() => {
    store.acquire();
    return () => store.release();
  }, [store]);
}

interface Member {
  entry: LobbyRow;
  account: string | null;
  local: boolean;
}

function Avatar({ url }: { url: string | null | undefined }) {
  const [failed, setFailed] = useState(false);
  if (!url || failed) return <span className="friend-avatar friend-avatar--blank" aria-hidden="true" />;
  return <img className="friend-avatar" src={url} alt="" onError={() => setFailed(true)} />;
}

function HeroTag({ hero, fallback }: { hero: Hero | undefined; fallback: string | null | undefined }) {
  const name = typeof hero?.name === "string" ? hero.name : fallback;
  if (!hero && !name) return null;
  return (
    <span className="friend-hero">
      {hero && <HeroPicture hero={hero} kind="minimap" className="friend-hero__picture" />}
      <span className="friend-hero__name">{name}</span>
    </span>
  );
}

// One person of the party or the friends list: rank, avatar, name, what
// they are doing and their hero.
function PersonRow({
  profile,
  name,
  activity,
  hero,
  className,
  children,
}: {
  profile: PlayerData | undefined;
  name: string;
  activity: string;
  hero: ReactNode;
  className?: string;
  children?: ReactNode;
}) {
  return (
    <div className={["friend-row", className].filter(Boolean).join(" ")}>
      <PlayerRankBadge player={profile} height={2.4} showScore={false} />
      <Avatar url={profile?.avatarUrl} />
      <span className="friend-row__text">
        <span className="friend-row__name" title={name}>
          {name}
        </span>
        <span className="friend-row__activity">{activity}</span>
      </span>
      {hero}
      {children}
    </div>
  );
}

export interface FriendsPanelProps {
  partyEntries: readonly LobbyRow[];
  localEntry?: LobbyRow | null;
  profiles: Readonly<Record<string, PlayerData>>;
  heroesById: Readonly<Record<number, Hero>>;
  localSteamId: string | null;
  expanded?: boolean;
  store?: FriendsStore;
}

// The game's friends list is read from its memory: when the worker found
// none, or no game runs, the panel says so instead of "no friends".
export const FRIENDS_NOT_FOUND = "The friends list could not be read from the game. Re-scan friends to try again.";
export const FRIENDS_NEED_GAME = "Start Deadlock to see which of your friends are playing.";

export function FriendsPanel({ partyEntries, localEntry, profiles, heroesById, localSteamId, expanded = false, store = friendsStore }: FriendsPanelProps) {
  useHeldStore(store);
  const friendsState = useFriends(store);
  const mode = useRankDisplay();
  const phase = useLiveSelector((s) => s?.match_state?.game_phase ?? null);
  const gameAttached = useLiveSelector((s) => Boolean(s?.attached));
  const liveLocal = useLiveSelector((s) => s?.players?.find((p) => p?.is_local) ?? null);
  const local = localEntry ?? (liveLocal ? lobbyRowOf(liveLocal) : null);

  const isLocal = (row: LobbyRow) => row.is_local || (localSteamId !== null && row.steam_id === localSteamId);
  const input = local && !partyEntries.some(isLocal) ? [local, ...partyEntries] : partyEntries;
  const lingering = useLingering(input);

  const members: Member[] = [];
  for (const entry of lingering) {
    const localEntryHere = isLocal(entry);
    let account = accountOfSteamId(entry.steam_id);
    if (!account && localEntryHere)
      account = accountOfSteamId(localSteamId) ?? (friendsState.localAccountId ? String(friendsState.localAccountId) : null);
    const same = account ? members.find((m) => m.account === account) : undefined;
    if (same) same.local = same.local || localEntryHere;
    else members.push({ entry, account, local: localEntryHere });
  }
  members.sort((a, b) => Number(b.local) - Number(a.local));

  const profileOf = (account: string | null) => (account ? (profiles[account] ?? friendsState.profiles[account]) : undefined);
  const shown = friendsState.friends.filter(isShownFriend);
  const friendOf = (account: string | null) => (account ? shown.find((f) => String(f.account_id) === account) : undefined);
  const activity = (member: Member) => {
    const friend = friendOf(member.account);
    if (friend) return friendStatusText(friend);
    if (member.local) return phase === "GameInProgress" ? "In the Hideout" : "In the menus";
    return "In the Hideout";
  };
  const party = averageDisplayRank(members.map((m) => profileOf(m.account)), mode);
  const heroByName = (name: string | null) =>
    name ? Object.values(heroesById).find((h) => typeof h.name === "string" && h.name.toLowerCase() === name.toLowerCase()) : undefined;

  return (
    <section className={`friends-panel${expanded ? " friends-panel--expanded" : ""}`}>
      <div className="friends-panel__group">
        <div className="friends-panel__heading">
          <span>In your party</span>
          {members.length >= 2 && party.rank !== null && (
            <span className="party-average" title="Party average rank">
              <span className="party-average__label">Party avg</span>
              <RankBadge rankNumber={party.rank} height={2} showName={false} />
              <span style={{ color: rankColor(party.rank) }}>{rankName(party.rank)}</span>
            </span>
          )}
        </div>
        <div className="friends-panel__rows">
          {members.map((member) => {
            const profile = profileOf(member.account);
            const name = profile?.name || member.entry.player_name || "Player";
            const hero = member.entry.hero_id !== null ? heroesById[member.entry.hero_id] : undefined;
            return (
              <PersonRow
                key={member.account ?? keyOf(member.entry)}
                className={member.local ? "friend-row--local" : undefined}
                profile={profile}
                name={name}
                activity={activity(member)}
                hero={<HeroTag hero={hero} fallback={member.entry.hero_name} />}
              >
                {member.local && <span className="friend-row__you">You</span>}
              </PersonRow>
            );
          })}
          {Array.from({ length: Math.max(0, PARTY_ROWS - members.length) }, (_, i) => (
            <div key={`empty-${i}`} className="friend-row friend-row--empty">
              Empty
            </div>
          ))}
        </div>
      </div>
      <div className="friends-panel__group">
        <div className="friends-panel__heading">
          <span>Friends in Deadlock</span>
        </div>
        <div className="friends-panel__rows">
          {friendsState.failed ? (
            <div className="friends-panel__note friends-panel__note--error" role="alert">
              The friends list could not be read. Re-scan friends to try again.
            </div>
          ) : friendsState.parked ? (
            <div className="friends-panel__note friends-panel__note--error" role="alert">
              {FRIENDS_NOT_FOUND}
            </div>
          ) : !friendsState.received || (!friendsState.attached && gameAttached) ? (
            <div className="friends-panel__note" role="status">
              Looking for your friends…
            </div>
          ) : !friendsState.attached ? (
            <div className="friends-panel__note">{FRIENDS_NEED_GAME}</div>
          ) : shown.length === 0 ? (
            <div className="friends-panel__note">No friends in Deadlock right now.</div>
          ) : (
            shown.map((friend: FriendEntry) => {
              const profile = friendsState.profiles[String(friend.account_id)];
              const name = friend.persona_name || profile?.name || "Friend";
              const minutes = typeof friend.minutes === "number" ? ` (${friend.minutes} min)` : "";
              return (
                <PersonRow
                  key={friend.account_id}
                  profile={profile}
                  name={name}
                  activity={friendStatusText(friend) + minutes}
                  hero={<HeroTag hero={heroByName(friend.hero_name)} fallback={friend.hero_name} />}
                />
              );
            })
          )}
        </div>
      </div>
    </section>
  );
}
