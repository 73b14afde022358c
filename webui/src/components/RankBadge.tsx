// A rank's tier art, cropped so every tier looks the same size, with the
// subrank numeral over it and the rank name on hover.
//
//   <RankBadge rankNumber={24} height={4} showName isCalibrating
//              calibrationMatches={12} calibrationThreshold={50} />
//
// Sizes are rem before the interface scale; `width` decides instead of
// `height` when given. An unranked number shows tier 0's art (nothing with
// `showObscurus` false). The art is the public rank list's picture, else
// the asset bucket's; webp first, then png. Until a picture has loaded, and
// for good when both fail, a disc in the tier's colour with the numeral
// keeps the rank readable offline.
import { useEffect, useState, useSyncExternalStore, type CSSProperties } from "react";


import {
  badgeLayout,
  darken,
  isRanked,
  loadRankList,
  rankColor,
  rankListAnswers,
  rankListVersion,
  rankName,
  rankSubrank,
  rankTier,
  subscribeRankList,
  SUBRANK_NUMERALS,
  tierArt,
  tierArtColor,
} from "../services/ranks";
import { HoverTooltip } from "./HoverTooltip";

export interface RankBadgeProps {
  rankNumber: number | null | undefined;
  height?: number;
  width?: number;
  showName?: boolean;
  showObscurus?: boolean;
  isCalibrating?: boolean;
  // -1: not given.
  calibrationMatches?: number;
  calibrationThreshold?: number;
  className?: string;
}

const NUMERAL_MIN_BASE = 2;

const scaled = (rem: number) => `calc(${rem.toFixed(4)}rem * var(--ui-scale))`;

// The art fades in as calibration advances: 0.01 at none, 1 one match
// before the threshold.
export function calibrationOpacity(matches: number, threshold: number): number {
  if (threshold <= 1) return 1;
  const done = Math.max(0, Math.min(matches, threshold - 1));
  return 0.01 + (done / (threshold - 1)) * 0.99;
}

export function isBadgeCalibrating(isCalibrating: boolean, matches: number, threshold: number): boolean {
  if (matches !== -1) return matches < threshold;
  return isCalibrating;
}

export function showsNumeral(rankNumber: number | null | undefined, base: number): boolean {
  const subrank = rankSubrank(rankNumber);
  return isRanked(rankNumber) && subrank >= 1 && subrank <= 6 && base >= NUMERAL_MIN_BASE;
}

function useRankList(): number {
  useEffect(loadRankList, []);
  return useSyncExternalStore(subscribeRankList, rankListVersion, rankListVersion);
}

export function RankBadge({
  rankNumber,
  height = 4,
  width,
  showName = true,
  showObscurus = true,
  isCalibrating = false,
  calibrationMatches = -1,
  calibrationThreshold = 50,
  className,
}: RankBadgeProps) {
  useRankList();
  const ranked = isRanked(rankNumber);
  const tier = ranked ? rankTier(rankNumber) : 0;
  const art = tierArt(tier);
  // Pictures are remembered by address, so a list that arrives later with
  // the same addresses asks nothing again; once the service has answered
  // since they failed (it was away), they are asked once more.
  const answers = rankListAnswers();
  const [failedAt, setFailedAt] = useState<{ answers: number; urls: readonly string[] }>({ answers, urls: [] });
  const failed = failedAt.answers === answers ? failedAt.urls : [];
  const [loaded, setLoaded] = useState<string | null>(null);

  if (!ranked && !showObscurus) return null;

  const layout = badgeLayout(tier, height, width);
  const subrank = rankSubrank(rankNumber);
  const numeral = ranked && subrank >= 1 && subrank <= 6 ? SUBRANK_NUMERALS[subrank - 1] : null;
  const outline = darken(tierArtColor(tier), 0.65);
  const calibrating = isBadgeCalibrating(isCalibrating, calibrationMatches, calibrationThreshold);
  const opacity = calibrating ? calibrationOpacity(calibrationMatches, calibrationThreshold) : 1;
  const name = rankName(rankNumber);
  const alt = ranked && name ? name : "Obscurus";
  const source = [art.webp, art.png].find((url) => url !== "" && !failed.includes(url)) ?? null;
  const showArt = source !== null && loaded === source;

  const boxStyle: CSSProperties = {
    width: scaled(layout.width),
    height: scaled(layout.height),
    marginTop: scaled(layout.marginTop),
    marginBottom: scaled(layout.marginBottom),
  };
  const numeralStyle: CSSProperties = {
    fontSize: `calc(${(46 / layout.widthRatio).toFixed(3)} * 1cqw)`,
    WebkitTextStroke: `calc(0.06rem * var(--ui-scale)) ${outline}`,
  };

  const numeralSpan = numeral && (
    <span className="rank-badge__numeral" style={numeralStyle} aria-hidden="true">
      {numeral}
    </span>
  );
  const badge = (
    <span
      className={["rank-badge", showArt ? "" : "rank-badge--offline", className].filter(Boolean).join(" ")}
      style={boxStyle}
      data-rank={ranked ? rankNumber : 0}
      data-tier={tier}
    >
      {!showArt && (
        <span
          className="rank-badge__disc"
          role="img"
          aria-label={alt}
          style={{ background: tierArtColor(tier) ?? "var(--rank0Color)", opacity }}
        >
          {numeralSpan}
        </span>
      )}
      {source !== null && (
        // A new element for each address: one that failed never stays on screen.
        <img
          key={source}
          className="rank-badge__art"
          src={source}
          alt={showArt ? alt : ""}
          aria-hidden={showArt ? undefined : true}
          draggable={false}
          style={{
            width: `${layout.artWidthPct.toFixed(3)}%`,
            left: `${layout.artLeftPct.toFixed(3)}%`,
            top: `${layout.artTopPct.toFixed(3)}%`,
            opacity: showArt ? opacity : 0,
          }}
          onLoad={() => setLoaded(source)}
          onError={() =>
            setFailedAt((current) => {
              const held = current.answers === answers ? current.urls : [];
              return held.includes(source) ? current : { answers, urls: [...held, source] };
            })
          }
        />
      )}
      {showArt && showsNumeral(rankNumber, layout.base) && numeralSpan}
    </span>
  );

  if (!ranked || !showName || name === "") return badge;
  return (
    <HoverTooltip
      position="bottom"
      interactionDelay={0}
      focusable={false}
      content={
        <span className="rank-badge__tooltip">
          <span style={{ color: rankColor(rankNumber) }}>{name}</span>
          {calibrating && (
            <span className="rank-badge__calibration">
              {`(Calibrating – ${Math.max(0, calibrationMatches)}/${calibrationThreshold})`}
            </span>
          )}
        </span>
      }
    >
      {badge}
    </HoverTooltip>
  );
}
