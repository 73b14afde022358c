// A player's rank on the ladder the interface shows (Valve or PP), with
// its score chip and a hover card holding the other ladder and a button
// that switches every badge on the page. `DualRankBadge` shows both
// ladders side by side.
//
//   <PlayerRankBadge player={playerData} height={3} showScore={false} />
//   <DualRankBadge player={playerData} height={3} />
//
// `player` is anything with the ladder fields of PlayerData or
// ScoreboardPlayer (`valveRankNumber` or `valveDisplayRank`,
// `valveFlatProgress`, `valveCalibrationGamesLeft`, `estimatedRankNumber`,
// `ppScore`, `calibrationMatches`).
import type { CSSProperties, MouseEvent } from "react";

import {
  ladderView,
  setRankDisplay,
  useRankDisplay,
  valveCalibrationCount,
  type LadderView,
  type RankedPlayerLike,
} from "../services/rankDisplay";
import { rankName } from "../services/ranks";
import { HoverTooltip } from "./HoverTooltip";
import { RankBadge } from "./RankBadge";
import { MmrScore, PpScore, type ChipSize } from "./ScoreChips";
import "./rankUnavailable.css";

const OTHER_BADGE_HEIGHT = 2.4;

const boxStyle = (height: number): CSSProperties => ({ height: `calc(${height}rem * var(--ui-scale))` });

function Calibrating({ count }: { count: number }) {
  return (
    <span className="player-rank__calibrating">
      <span>Calibrating</span>
      <span>{`${count} to go`}</span>
    </span>
  );
}

function HoverCard({ view, mode }: { view: LadderView; mode: "valve" | "pp" }) {
  const calibration = valveCalibrationCount(view);
  const valveCalibrating = calibration !== null && calibration > 0;
  const current = mode === "pp" ? view.ppRankNumber : view.valveRankNumber;
  let currentText = "Unranked";
  if (current) currentText = rankName(current);
  else if (mode === "valve" && valveCalibrating) currentText = `Calibrating, ${calibration} to go`;

  const switchTo = (event: MouseEvent) => {
    // The row under the badge must not take this click.
    event.stopPropagation();
    void setRankDisplay(mode === "pp" ? "valve" : "pp");
  };

  let other;
  if (mode === "pp") {
    other = view.valveRankNumber ? (
      <span className="player-rank__other">
        <RankBadge rankNumber={view.valveRankNumber} height={OTHER_BADGE_HEIGHT} showName={false} />
        <span>{rankName(view.valveRankNumber)}</span>
        <MmrScore rankNumber={view.valveRankNumber} position={view.valveFlatProgress} size="small" />
      </span>
    ) : (
      <span className="player-rank__other">{valveCalibrating ? `Calibrating, ${calibration} to go` : "Unranked"}</span>
    );
  } else {
    other =
      view.ppRankNumber && view.ppScore ? (
        <span className="player-rank__other">
          <RankBadge rankNumber={view.ppRankNumber} height={OTHER_BADGE_HEIGHT} showName={false} />
          <span>{rankName(view.ppRankNumber)}</span>
          <PpScore rankNumber={view.ppRankNumber} ppScore={view.ppScore} size="small" />
        </span>
      ) : (
        <span className="player-rank__other">No PP score yet</span>
      );
  }

  return (
    <span className="player-rank__card">
      <span className="player-rank__card-row">
        <span className="player-rank__card-label">{mode === "pp" ? "PP rank" : "Valve rank"}</span>
        <span className="player-rank__card-value">{currentText}</span>
      </span>
      <span className="player-rank__card-row">
        <span className="player-rank__card-label">{mode === "pp" ? "Valve rank" : "PP rank"}</span>
        {other}
      </span>
      <button type="button" className="player-rank__switch" onClick={switchTo}>
        {mode === "pp" ? "See Valve ranks" : "See PP scores"}
      </button>
    </span>
  );
}

export interface PlayerRankBadgeProps {
  player: RankedPlayerLike | null | undefined;
  height?: number;
  showScore?: boolean;
  scoreSize?: ChipSize;
  // The player's ranks could not be read.
  unavailable?: boolean;
}

export function PlayerRankBadge({ player, height = 3, showScore = true, scoreSize = "small", unavailable = false }: PlayerRankBadgeProps) {
  const mode = useRankDisplay();
  if (unavailable && !player)
    return (
      <span className="player-rank" data-mode={mode}>
        <Unavailable height={height} />
      </span>
    );
  const view = ladderView(player);
  const rank = view ? (mode === "pp" ? view.ppRankNumber : view.valveRankNumber) : null;
  const calibration = mode === "pp" ? (view?.calibrationMatches ?? -1) : -1;

  let body;
  if (!rank) {
    const count = valveCalibrationCount(view);
    body = (
      <span className="player-rank__empty" style={boxStyle(height)}>
        {mode === "valve" && count !== null && count > 0 && <Calibrating count={count} />}
      </span>
    );
  } else {
    body = (
      <span className="player-rank__badge">
        <RankBadge rankNumber={rank} height={height} showName={false} calibrationMatches={calibration} />
        {showScore &&
          (mode === "pp" ? (
            <PpScore rankNumber={rank} ppScore={view?.ppScore} size={scoreSize} />
          ) : (
            <MmrScore rankNumber={rank} position={view?.valveFlatProgress} size={scoreSize} />
          ))}
      </span>
    );
  }

  const content = <span className="player-rank" data-mode={mode}>{body}</span>;
  if (!view) return content;
  return (
    <HoverTooltip position="bottom" openDelay={150} content={<HoverCard view={view} mode={mode} />}>
      {content}
    </HoverTooltip>
  );
}

// What a rank box shows when the player's ranks could not be read: a dash,
// never "Unranked".
export const RANK_UNAVAILABLE_TITLE = "Rank not available: it could not be read";
export const RANK_PENDING_TITLE = "Rank loading…";

// While the ranks are still being read the box says that, not "Unranked".
function Unavailable({ height, pending = false }: { height: number; pending?: boolean }) {
  return (
    <span
      className={pending ? "player-rank__empty rank-unavailable rank-pending" : "player-rank__empty rank-unavailable"}
      style={boxStyle(height)}
      title={pending ? RANK_PENDING_TITLE : RANK_UNAVAILABLE_TITLE}
    >
      {pending ? "…" : "—"}
    </span>
  );
}

export function DualRankBadge({
  player,
  height = 3,
  scoreSize = "small",
  unavailable = false,
  pending = false,
}: {
  player: RankedPlayerLike | null | undefined;
  height?: number;
  scoreSize?: ChipSize;
  // The player's ranks could not be read.
  unavailable?: boolean;
  // The player's ranks are still being read.
  pending?: boolean;
}) {
  if ((unavailable || pending) && !player)
    return (
      <span className="dual-rank">
        <span className="dual-rank__side">
          <Unavailable height={height} pending={!unavailable} />
          <span className="dual-rank__caption">Valve</span>
        </span>
        <span className="dual-rank__side">
          <Unavailable height={height} pending={!unavailable} />
          <span className="dual-rank__caption">PP</span>
        </span>
      </span>
    );
  const view = ladderView(player);
  const calibration = valveCalibrationCount(view);
  return (
    <span className="dual-rank">
      <span className="dual-rank__side">
        {view?.valveRankNumber ? (
          <span className="player-rank__badge">
            <RankBadge rankNumber={view.valveRankNumber} height={height} showName={false} />
            <MmrScore rankNumber={view.valveRankNumber} position={view.valveFlatProgress} size={scoreSize} />
          </span>
        ) : calibration !== null && calibration > 0 ? (
          <span className="player-rank__empty" style={boxStyle(height)}>
            <Calibrating count={calibration} />
          </span>
        ) : (
          <span className="player-rank__empty player-rank__unranked" style={boxStyle(height)}>
            Unranked
          </span>
        )}
        <span className="dual-rank__caption">Valve</span>
      </span>
      <span className="dual-rank__side">
        {view?.ppRankNumber ? (
          <span className="player-rank__badge">
            <RankBadge
              rankNumber={view.ppRankNumber}
              height={height}
              showName={false}
              calibrationMatches={view.calibrationMatches ?? -1}
            />
            <PpScore rankNumber={view.ppRankNumber} ppScore={view.ppScore} size={scoreSize} />
          </span>
        ) : (
          <span className="player-rank__empty player-rank__unranked" style={boxStyle(height)}>
            No PP
          </span>
        )}
        <span className="dual-rank__caption">PP</span>
      </span>
    </span>
  );
}
