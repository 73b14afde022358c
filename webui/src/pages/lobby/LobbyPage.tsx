// The route "/lobby": the live game. Outside a match "Party & Friends" (the
// player's own form, the party and friends, the best recent clips or what
// the page will show); once the match has its modes "Current Match", both
// teams scouted with ranks, careers, insight tags and each side's chance to
// win. Everything redraws from the live snapshot; the teams only when what
// they show changes, not with every second's counters.
import { memo, Profiler, useEffect, useMemo, useRef, type ProfilerOnRenderCallback } from "react";

import { PageGrid } from "../../components/PageGrid";
import { Panel } from "../../look";
import { useGameDataStatus, useHeroesById } from "../../services/catalog";
import { useLive } from "../../services/live";
import type { PlayerData } from "../../services/types";
import { LiveForecastPanel, useForecastCacheReset } from "./forecast/LiveForecastPanel";
import { FriendsPanel } from "./friends/FriendsPanel";
import { FriendsRescanButton } from "./friends/FriendsRescanButton";
import { EVEN_MARGIN, teamAverages, winChance } from "./insights";
import { LobbyDataNotice } from "./LobbyDataNotice";
import { LobbyExplainer } from "./LobbyExplainer";
import { LobbyTeamSection, type LobbyTeamSectionProps, type SideChance } from "./LobbyTeamSection";
import {
  compositionSignature,
  lobbyRosterOf,
  matchFactsOf,
  othersPresent,
  sideKey,
  sideOf,
  sideRows,
  type LobbyRow,
  type MatchFacts,
} from "./roster";
import { TopClipsPanel } from "./TopClipsPanel";
import { usePlayerProfiles } from "./usePlayerProfiles";
import { useRecentTopClips } from "./useRecentTopClips";
import { useStreaks } from "./useStreaks";
import { YourFormPanel } from "./YourFormPanel";
import { YourLobbyPanel } from "./YourLobbyPanel";
import "./lobby.css";

// React's profiler around the two team sections; tests count their commits.
export const lobbyProfiler: { onRender?: ProfilerOnRenderCallback } = {};
const onTeamsRender: ProfilerOnRenderCallback = (...args) => lobbyProfiler.onRender?.(...args);

// The value of the render that last changed `key`.
function useKept<T>(key: string, value: T): T {
  const kept = useRef<{ key: string; value: T } | null>(null);
  if (kept.current === null || kept.current.key !== key) kept.current = { key, value };
  return kept.current.value;
}

interface Chances {
  amber: SideChance | null;
  sapphire: SideChance | null;
}

function chancesOf(bySlot: ReadonlyMap<number, LobbyRow>, profiles: Readonly<Record<string, PlayerData>>): Chances {
  const slots = (side: "amber" | "sapphire") => [...bySlot.values()].filter((r) => sideOf(r.team_name) === side).map((r) => r.slot);
  const { probability, source } = winChance(teamAverages(slots("amber"), bySlot, profiles), teamAverages(slots("sapphire"), bySlot, profiles));
  if (Math.abs(probability - 0.5) < EVEN_MARGIN) return { amber: null, sapphire: null };
  return { amber: { probability, source }, sapphire: { probability: 1 - probability, source } };
}

type LobbyTeamsProps = Omit<LobbyTeamSectionProps, "side" | "rows" | "chance"> & {
  amber: readonly LobbyRow[];
  sapphire: readonly LobbyRow[];
  chances: Chances;
};

const LobbyTeams = memo(function LobbyTeams({ amber, sapphire, chances, ...shared }: LobbyTeamsProps) {
  return (
    <Profiler id="lobby-teams" onRender={onTeamsRender}>
      <div className="lobby-teams">
        <LobbyTeamSection side="amber" rows={amber} chance={chances.amber} {...shared} />
        <LobbyTeamSection side="sapphire" rows={sapphire} chance={chances.sapphire} {...shared} />
      </div>
    </Profiler>
  );
});

function useLobbyLog({ phase, gameMode, matchMode, heroesHidden }: MatchFacts) {
  useEffect(() => {
    console.log(`[Lobby] phase=${phase} gameMode=${gameMode} matchMode=${matchMode} swapLobbyOpen=${heroesHidden}`);
  }, [phase, gameMode, matchMode, heroesHidden]);
}

function LobbyContent() {
  const live = useLive();
  const heroesById = useHeroesById();
  const gameData = useGameDataStatus();
  const roster = lobbyRosterOf(live.players);
  const facts = matchFactsOf(live.matchState);
  useLobbyLog(facts);
  useForecastCacheReset(facts.inGame);
  const others = othersPresent(roster.players);
  const { profiles, loading, unread } = usePlayerProfiles(roster.players);
  const streaks = useStreaks(roster.bySlot, facts.streetBrawl);
  const topClips = useRecentTopClips();

  const amberNow = sideRows(roster.bySlot, "amber");
  const sapphireNow = sideRows(roster.bySlot, "sapphire");
  const amber = useKept(sideKey(amberNow), amberNow);
  const sapphire = useKept(sideKey(sapphireNow), sapphireNow);
  const signature = compositionSignature(roster.bySlot, profiles);
  // The roster and profiles of the render are the ones the signature names.
  const latest = useRef({ bySlot: roster.bySlot, profiles });
  latest.current = { bySlot: roster.bySlot, profiles };
  // eslint-disable-next-line react-hooks/exhaustive-deps -- recomputed only when the composition or its ranks and PP change
  const chances = useMemo(() => chancesOf(latest.current.bySlot, latest.current.profiles), [signature]);

  const showLobbyPanel = facts.phase === "GameInProgress" && !facts.inGame && others;

  // The players come from the game and are shown at once; what the network
  // adds fills in when it arrives, and what it cannot add is said above.
  let main = null;
  if (facts.inGame)
    main = (
      <LobbyTeams
        amber={amber}
        sapphire={sapphire}
        profiles={profiles}
        streaks={streaks}
        loading={loading}
        unread={unread}
        heroesById={heroesById}
        localSteamId={roster.localSteamId}
        heroesHidden={facts.heroesHidden}
        streetBrawl={facts.streetBrawl}
        chances={chances}
      />
    );
  else if (others) main = null;
  else if (topClips.length > 0) main = <TopClipsPanel clips={topClips} heroesById={heroesById} />;
  else main = <LobbyExplainer phase={facts.phase} heroesById={heroesById} />;

  let left;
  if (showLobbyPanel)
    left = (
      <YourLobbyPanel players={roster.players} profiles={profiles} localSteamId={roster.localSteamId} heroesById={heroesById} unread={unread} loading={loading} />
    );
  else if (facts.inGame)
    left = (
      <LiveForecastPanel
        inGame={facts.inGame}
        streetBrawl={facts.streetBrawl}
        roster={roster.bySlot}
        profiles={profiles}
        localSteamId={roster.localSteamId}
        heroesById={heroesById}
        clock={facts.clock}
        paused={facts.paused}
        ready={loading.size === 0}
        profilesUnread={unread.size > 0}
      />
    );
  else left = <YourFormPanel localSteamId={roster.localSteamId} />;

  return (
    <PageGrid
      className="lobby-page"
      sideClassName="lobby-page__left column"
      side={left}
      mainClassName="lobby-page__main column"
      main={
        <Panel
          className="lobby-panel"
          contentClassName="lobby-panel__content"
          title={facts.inGame ? "Current Match" : "Party & Friends"}
          actions={facts.inGame ? undefined : <FriendsRescanButton />}
        >
          <LobbyDataNotice gameData={gameData} profilesUnread={unread.size > 0} />
          {!facts.inGame && (
            <FriendsPanel
              partyEntries={roster.players}
              localEntry={roster.players.find((row) => row.is_local) ?? null}
              profiles={profiles}
              heroesById={heroesById}
              localSteamId={roster.localSteamId}
              expanded={others}
            />
          )}
          {main}
        </Panel>
      }
    />
  );
}

export function LobbyPage() {
  return (
    <div className="page-route" data-route="/lobby">
      <LobbyContent />
    </div>
  );
}
