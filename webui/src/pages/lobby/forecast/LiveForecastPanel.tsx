// The local player's live figures against what the backend expects of the
// hero at this point of a match in a lobby of this rank: six tier tracks,
// with targets refreshed every minute and frozen once the match runs past
// the backend's data. Outside a match and in Street Brawl, an explainer
// with a sample gauge.
import { TriangleAlert } from "lucide-react";
import { useEffect, useRef, useState } from "react";

import { HoverTooltip } from "../../../components/HoverTooltip";
import { RankBadge } from "../../../components/RankBadge";
import { Panel } from "../../../look";
import type { Hero } from "../../../services/catalog";
import { isUnreachable, useReachability } from "../../../services/connection";
import { averageDisplayRank, useRankDisplay } from "../../../services/rankDisplay";
import { rankColor, rankName } from "../../../services/ranks";
import type { PlayerData } from "../../../services/types";
import { useStandingEffect } from "../../../services/useStandingEffect";
import { HeroPicture } from "../../../components/HeroPicture";
import { accountOfSteamId, type LobbyRow } from "../roster";
import { cachedForecast, clearForecastCache, forecastKey, forecastRun, type Fetch, type ForecastRequest, type Shown } from "./forecastLoader";
import {
  currentMetricsOf,
  EffectiveClock,
  positionOf,
  rankTierOf,
  requestSeconds,
  type CurrentMetrics,
} from "./forecastMath";
import { ExplainedGauge, TierTrack } from "./TierTrack";
import "./forecast.css";

export const REFRESH_MS = 60000;
// The statistics show from the first minute on.
const WARM_UP_SECONDS = 60;

interface StatLine {
  label: string;
  key: string;
  lowerIsBetter?: boolean;
  current: (metrics: CurrentMetrics, requestMinutes: number) => number | null;
}

const STATS: readonly StatLine[] = [
  { label: "Kills", key: "kills", current: (m) => m.kills },
  { label: "Deaths", key: "deaths", lowerIsBetter: true, current: (m) => m.deaths },
  { label: "Assists", key: "assists", current: (m) => m.assists },
  { label: "Souls / min", key: "soulsPerMin", current: (m) => m.souls_per_min },
  { label: "Damage / min", key: "damagePerMin", current: (m) => m.dmg_per_min },
  {
    label: "Obj. Dmg / min",
    key: "objectiveDmgPerMin",
    current: (m, minutes) => (minutes >= 1 ? Math.round(m.obj_dmg / minutes) : null),
  },
];

// The cache outlives the panel while a match runs and goes when it ends.
export function useForecastCacheReset(inGame: boolean): void {
  useEffect(() => {
    if (!inGame) clearForecastCache();
  }, [inGame]);
}

export interface LiveForecastPanelProps {
  inGame: boolean;
  streetBrawl: boolean;
  roster: ReadonlyMap<number, LobbyRow>;
  profiles: Readonly<Record<string, PlayerData>>;
  localSteamId: string | null;
  heroesById: Readonly<Record<number, Hero>>;
  clock: number | null;
  // Milliseconds since 1970, when known.
  matchStart?: number | null;
  paused: boolean;
  // The lobby's profiles have been read once: the lobby's rank and PP,
  // which the request names, are known (or known to be missing).
  ready?: boolean;
  // Some of the lobby's profiles could not be read: its rank is not known.
  profilesUnread?: boolean;
  // For tests: the backend request.
  fetch?: Fetch;
}

function Explainer({ note }: { note: string | null }) {
  return (
    <div className="forecast-explainer">
      {note && <p className="forecast-explainer__note">{note}</p>}
      <p className="lobby-text">This panel switches to a per-match forecast based on your hero and the lobby's rank.</p>
      <div className="forecast-explainer__preview">Preview</div>
      <ExplainedGauge
        label="Souls / min"
        markerPct={42}
        current={430}
        values={{ E: 280, D: 360, C: 450, B: 600, A: 740, S: 830 }}
      />
      <div className="forecast-explainer__legend">
        <span className="forecast-pill forecast-pill--projection">Your projection</span>
        <span className="forecast-pill forecast-pill--pace">Win pace</span>
      </div>
    </div>
  );
}

function useEffectiveTime(clock: number | null, paused: boolean): number | null {
  const machine = useRef(new EffectiveClock());
  const last = useRef<{ clock: number; paused: boolean } | null>(null);
  if (clock !== null && (last.current === null || last.current.clock !== clock || last.current.paused !== paused)) {
    machine.current.update(clock, paused);
    last.current = { clock, paused };
  }
  return machine.current.effective(clock, paused);
}

export function LiveForecastPanel(props: LiveForecastPanelProps) {
  useForecastCacheReset(props.inGame);
  const streetBrawl = props.streetBrawl;
  if (!props.inGame || streetBrawl)
    return (
      <Panel title="Your Stats" className="forecast-panel">
        <Explainer note={streetBrawl ? "This data isn't available for Street Brawl games at the moment." : null} />
      </Panel>
    );
  return <Forecast {...props} />;
}

export const FORECAST_UNAVAILABLE_TEXT = "The forecast could not be loaded: Quillmarsh cannot be reached. It retries by itself.";

function Forecast({ roster, profiles, localSteamId, heroesById, clock, matchStart = null, paused, ready = true, profilesUnread = false, fetch }: LiveForecastPanelProps) {
  const mode = useRankDisplay();
  const backend = useReachability("backend");
  const effective = useEffectiveTime(clock, paused);
  const sinceStart = matchStart !== null ? (Date.now() - matchStart) / 1000 : null;

  const rows = [...roster.values()];
  const local = localSteamId !== null ? rows.find((row) => row.steam_id === localSteamId) : undefined;
  const localAccount = accountOfSteamId(local?.steam_id);
  const localPlayerPp = (localAccount ? profiles[localAccount]?.ppScore : null) ?? null;
  const lobbyProfiles = rows.flatMap((row) => {
    const account = accountOfSteamId(row.steam_id);
    const profile = account ? profiles[account] : undefined;
    return profile ? [profile] : [];
  });
  const pps = lobbyProfiles.map((p) => p.ppScore).filter((v): v is number => typeof v === "number" && v > 0);
  const lobbyAvgPp = pps.length ? Math.round(pps.reduce((a, b) => a + b, 0) / pps.length) : null;
  const lobbyRank = averageDisplayRank(lobbyProfiles, mode).rank;
  const tier = rankTierOf(lobbyRank);

  const elapsed = effective ?? sinceStart ?? 0;
  const seconds = requestSeconds(effective, sinceStart);
  const metrics = currentMetricsOf(
    local && { kills: local.kills, deaths: local.deaths, assists: local.assist, souls: local.souls, hero_damage: local.hero_damage, object_damage: local.object_damage },
    elapsed,
  );
  const heroId = local?.hero_id ?? null;
  const hero = heroId !== null ? heroesById[heroId] : undefined;
  const heroName = (typeof hero?.name === "string" && hero.name) || local?.hero_name || "Unknown";

  // The run reads the inputs as they stand when it asks.
  const request = useRef<() => ForecastRequest>(() => {
    throw new Error("no request yet");
  });
  request.current = () => ({
    heroId: heroId as number,
    rankTier: tier,
    gameTimeSeconds: seconds,
    currentMetrics: metrics,
    localPlayerPp,
    lobbyAvgPp,
  });

  const [shown, setShown] = useState<Shown>(() => (heroId !== null ? cachedForecast(forecastKey(heroId, tier)) : null) ?? { reply: null, frozen: false });
  const shownRef = useRef(shown);
  shownRef.current = shown;

  useStandingEffect(
    (run) => {
      if (heroId === null) {
        setShown({ reply: null, frozen: false });
        return;
      }
      if (!ready) return;
      const key = forecastKey(heroId, tier);
      // Targets this hero and tier had a moment ago show at once.
      const cached = cachedForecast(key);
      if (cached) setShown(cached);
      const ask = () =>
        forecastRun({
          key,
          request: () => request.current(),
          shown: () => shownRef.current,
          show: run.keep(setShown),
          wanted: run.stands,
          fetch,
        }).catch((error) => console.error("[LiveForecastPanel] forecast failed:", error));
      void ask();
      const timer = setInterval(() => void ask(), REFRESH_MS);
      return () => clearInterval(timer);
    },
    [heroId, tier, localPlayerPp, lobbyAvgPp, ready, fetch],
  );

  const stats = shown.reply?.stats ?? null;
  const showStats = elapsed >= WARM_UP_SECONDS;
  const requestMinutes = seconds / 60;

  return (
    <Panel title="Your Stats" className="forecast-panel" contentClassName="forecast-panel__content">
      <div className="forecast-head">
        <div className="forecast-head__hero">
          <span className="forecast-head__caption">Playing as</span>
          <HeroPicture hero={hero} kind="card" className="forecast-head__picture" />
          <span className="forecast-head__name">{heroName}</span>
          {shown.frozen && showStats && stats && (
            <HoverTooltip
              position="bottom"
              content={
                <span className="forecast-frozen__tooltip">
                  This match has run past our current data range, targets won't update further. Your live position still tracks.
                </span>
              }
            >
              <span className="forecast-frozen" role="status" aria-label="Targets frozen">
                <TriangleAlert aria-hidden="true" />
              </span>
            </HoverTooltip>
          )}
        </div>
        <div className="forecast-head__rank">
          <span className="forecast-head__caption">Est. Lobby Rank</span>
          {lobbyRank !== null ? (
            <span className="forecast-head__rank-value">
              <RankBadge rankNumber={lobbyRank} height={2.4} showName={false} />
              <span style={{ color: rankColor(lobbyRank) }}>{rankName(lobbyRank)}</span>
            </span>
          ) : profilesUnread ? (
            <span className="forecast-head__rank-value rank-unavailable" title="Not available: the players' ranks could not be read">
              —
            </span>
          ) : (
            <span className="forecast-head__rank-value">Unranked</span>
          )}
        </div>
      </div>
      {!showStats ? (
        <div className="forecast-warmup" role="status">
          <span className="forecast-warmup__bars" aria-hidden="true">
            <span />
            <span />
            <span />
          </span>
          <span className="forecast-warmup__text">
            <span className="forecast-warmup__title">Collecting match data</span>
            <span>Performance stats appear after the first minute.</span>
          </span>
        </div>
      ) : !stats && isUnreachable(backend) ? (
        <p className="forecast-unavailable" role="status">
          {FORECAST_UNAVAILABLE_TEXT}
        </p>
      ) : (
        <div className="forecast-tracks">
          {stats &&
            STATS.filter((line) => stats[line.key]).map((line) => {
              const bounds = stats[line.key];
              const current = line.current(metrics, requestMinutes);
              const position =
                current !== null ? positionOf(current, bounds, line.lowerIsBetter) : typeof bounds.markerPct === "number" ? bounds.markerPct : null;
              return (
                <TierTrack
                  key={line.key}
                  label={line.label}
                  position={position}
                  current={current}
                  bounds={bounds}
                  lowerIsBetter={line.lowerIsBetter}
                />
              );
            })}
        </div>
      )}
    </Panel>
  );
}
