// The post-match verdict over the whole window: win or loss, the hero's
// treated portrait over the ember backdrop, the statistic lines with the
// player's places, the MVP dial, and the rank bars. It plays as a timed
// sequence of stages on the shared frame loop unless motion is reduced or
// the user chose no animation; then every part shows at once.
import { RotateCcw, SkipForward, X } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type CSSProperties } from "react";

import { trapTab, useEscape, useFocusReturn } from "../../components/focusTrap";
import { MvpDial } from "../../components/MvpDial";
import { RankBadge } from "../../components/RankBadge";
import { useReducedMotion } from "../../components/useReducedMotion";
import { useModalLayer } from "../../components/useModalLayer";
import { runTimeline } from "../../services/frameTicker";
import { mvpGrade, toOneDecimal } from "../../services/grades";
import { formatMinutesSeconds } from "../../services/matches";
import { ERA_VALUE, type Era } from "../../services/ranks";
import { parseAccent, type PortraitEnvironment } from "../../workers/portraitRoad";
import { AshfallCanvas, type AshfallHandle } from "./AshfallCanvas";
import { CalibrationBar } from "./CalibrationBar";
import { HeroPortrait } from "./HeroPortrait";
import { compactNumber, signedNumber } from "./numberForms";
import { PlacementPlaque } from "./PlacementPlaque";
import { RankBar } from "./RankBar";
import { ALL_STAGES, NO_STAGES, STAGES, STAT_LINE_GAP_MS, STATS_AT, type StageName } from "./stages";
import { StatLine } from "./StatLine";
import type { Calibration, PointsChange, VerdictResult } from "./types";

export interface VerdictScreenProps {
  result: VerdictResult;
  animate: boolean;
  onClose: () => void;
  portraitEnv?: PortraitEnvironment;
}

const eraName = (value: number): Era => (value === ERA_VALUE.BP ? "BP" : "PP");

export function gradeLabel(result: VerdictResult): string {
  const row = mvpGrade(result.mvpScore);
  const grade = row?.grade ?? "?";
  const description = row ? `, ${row.description}` : "";
  return `Grade ${grade}${description}. MVP score ${toOneDecimal(result.mvpScore).toFixed(1)}. Placed ${result.placement.actual} of ${result.placement.lobbySize}.`;
}

function accentOf(style: string | null): string | undefined {
  if (!parseAccent(style)) return undefined;
  const hex = (style as string).trim();
  return hex.startsWith("#") ? hex : `#${hex}`;
}

export function VerdictScreen({ result, animate, onClose, portraitEnv }: VerdictScreenProps) {
  const systemReduced = useReducedMotion();
  const reduced = systemReduced || !animate;
  const lineCount = result.stats.length;
  const [reached, setReached] = useState<ReadonlySet<StageName>>(() => (reduced ? ALL_STAGES : NO_STAGES));
  const [linesShown, setLinesShown] = useState(() => (reduced ? lineCount : 0));
  const [run, setRun] = useState(0);
  const cancelTimeline = useRef<(() => void) | null>(null);
  const ashfall = useRef<AshfallHandle | null>(null);
  const root = useRef<HTMLDivElement | null>(null);
  const closeButton = useRef<HTMLButtonElement | null>(null);

  const stopTimeline = useCallback(() => {
    cancelTimeline.current?.();
    cancelTimeline.current = null;
  }, []);

  useEffect(() => {
    if (reduced) {
      setReached(ALL_STAGES);
      setLinesShown(lineCount);
      return;
    }
    setReached(NO_STAGES);
    setLinesShown(0);
    const reach = (name: StageName) => setReached((before) => new Set([...before, name]));
    const steps = [
      ...STAGES.map((stage) => ({
        at: stage.at,
        run: () => {
          reach(stage.name);
          if (stage.name === "verdict") ashfall.current?.burst();
        },
      })),
      ...result.stats.map((_, index) => ({
        at: STATS_AT + index * STAT_LINE_GAP_MS,
        run: () => setLinesShown((shown) => Math.max(shown, index + 1)),
      })),
    ];
    cancelTimeline.current = runTimeline(steps);
    return stopTimeline;
  }, [reduced, run, lineCount, result.stats, stopTimeline]);

  const close = useCallback(() => {
    stopTimeline();
    onClose();
  }, [stopTimeline, onClose]);

  const skip = () => {
    stopTimeline();
    if (!reached.has("verdict")) ashfall.current?.burst();
    setReached(ALL_STAGES);
    setLinesShown(lineCount);
  };

  const replay = () => {
    stopTimeline();
    ashfall.current?.play();
    setRun((count) => count + 1);
  };

  // A full-window overlay: it holds the keyboard, and the page under it
  // hears nothing of it.
  const isTop = useModalLayer(true);
  useEscape(true, close, isTop);
  useFocusReturn(true, root, closeButton);

  const { hero, pp, heroPp, calibration } = result;
  const row = mvpGrade(result.mvpScore);
  const at = (stage: StageName) => reached.has(stage);
  const part = (stage: StageName, base: string) => `${base}${at(stage) ? " is-shown" : ""}`;
  const hasBars = Boolean(pp || heroPp || calibration.account || calibration.hero);
  return (
    <div
      ref={root}
      className={`verdict${at("hush") ? " is-hushed" : ""}${result.won ? " is-victory" : " is-defeat"}`}
      role="dialog"
      aria-modal="true"
      aria-label="Post-match verdict"
      data-match-id={result.matchId}
      style={hero.uiColor ? ({ "--verdict-hero-ui": hero.uiColor } as CSSProperties) : undefined}
      onKeyDown={trapTab}
    >
      <div className="verdict__backdrop">
        <BackdropImage url={hero.backdropUrl} shown={at("backdrop")} />
        <AshfallCanvas ref={ashfall} accentColor={accentOf(hero.styleColor)} reducedMotion={reduced} />
        <div className="verdict__vignette" />
      </div>

      <HeroPortrait url={hero.gloatUrl} accent={hero.styleColor} name={hero.name} shown={at("portrait")} env={portraitEnv} />

      <div className="verdict__body">
        <header className={part("header", "verdict-header")}>
          <h1 className="verdict-header__result">{result.won ? "Victory" : "Defeat"}</h1>
          <p className="verdict-header__meta">
            <span className="verdict-header__hero">{hero.name}</span>
            {result.durationSeconds !== null && ` / ${formatMinutesSeconds(result.durationSeconds)}`}
            {result.playerName && ` / ${result.playerName}`}
          </p>
        </header>

        <section className={part("stats", "verdict-stats")} aria-label="Match statistics">
          <div className="verdict-stats__head">
            <span />
            <span />
            <span>
              Team<span className="verdict-stats__of">{` of ${result.teamSize}`}</span>
            </span>
            <span>
              Lobby<span className="verdict-stats__of">{` of ${result.placement.lobbySize}`}</span>
            </span>
          </div>
          {result.stats.map((stat, index) => (
            <StatLine key={`${run}-${stat.key}`} stat={stat} shown={index < linesShown} reducedMotion={reduced} />
          ))}
        </section>

        <div className="verdict__grade-column">
          <div className={part("grade", "verdict-grade")} role="img" aria-label={gradeLabel(result)}>
            <MvpDial score={result.mvpScore} grade={row?.grade ?? "?"} active={at("grade")} reducedMotion={reduced} />
            <div className={part("verdict", "verdict-grade__verdict")}>
              {row && <p className="verdict-grade__description">{`${row.description} / ${row.percentile}`}</p>}
              <p className="verdict-grade__placement">
                <PlacementPlaque place={result.placement.actual} />
                {` of ${result.placement.lobbySize}`}
              </p>
            </div>
          </div>

          {pp && (
            <div className={part("performed", "verdict-performed")}>
              <span className="verdict-performed__title">Performed as</span>
              <RankBadge rankNumber={pp.performedAsRankNumber} height={3.2} showName={false} />
              <span className="verdict-performed__points">{compactNumber(pp.performedAsPp)}</span>
              <span className="verdict-performed__note">This match alone</span>
            </div>
          )}

          {hasBars && (
            <div className={part("bars", "verdict-bars")}>
              <PointsBar
                label="PP score"
                change={pp}
                calibration={calibration.account}
                decimals={2}
                revealed={at("bars")}
                reducedMotion={reduced}
              />
              <PointsBar
                label={`Hero PP / ${hero.name}`}
                change={heroPp}
                calibration={calibration.hero}
                decimals={1}
                revealed={at("bars")}
                reducedMotion={reduced}
              />
            </div>
          )}
        </div>
      </div>

      <div className="verdict__controls">
        {!reduced && (
          <>
            <button type="button" className="verdict__control" onClick={skip}>
              <SkipForward aria-hidden="true" />
              Skip
            </button>
            <button type="button" className="verdict__control" onClick={replay}>
              <RotateCcw aria-hidden="true" />
              Replay
            </button>
          </>
        )}
        <button type="button" ref={closeButton} className="verdict__control verdict__control--close" onClick={close}>
          <X aria-hidden="true" />
          Close
        </button>
      </div>
    </div>
  );
}

interface PointsBarProps {
  label: string;
  change: PointsChange | null;
  calibration: Calibration | null;
  decimals: number;
  revealed: boolean;
  reducedMotion: boolean;
}

// The points before and after with their change, else the calibration
// still under way, else nothing.
function PointsBar({ label, change, calibration, decimals, revealed, reducedMotion }: PointsBarProps) {
  if (change)
    return (
      <RankBar
        label={label}
        before={change.before}
        after={change.after}
        impactText={signedNumber(change.impact, decimals)}
        era={eraName(change.era)}
        revealed={revealed}
        reducedMotion={reducedMotion}
      />
    );
  if (calibration) return <CalibrationBar label={label} calibration={calibration} revealed={revealed} reducedMotion={reducedMotion} />;
  return null;
}

function BackdropImage({ url, shown }: { url: string | null; shown: boolean }) {
  const [failed, setFailed] = useState<string | null>(null);
  if (!url || failed === url) return null;
  return (
    <img
      className={`verdict__backdrop-image${shown ? " is-shown" : ""}`}
      src={url}
      alt=""
      crossOrigin="anonymous"
      onError={() => setFailed(url)}
    />
  );
}
