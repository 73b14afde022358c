// One recent match on the home page: result strip, rank or brawl badge,
// hero, grade, souls, K / D / A, items, time and status. The whole card is
// a button that opens the match; the id copy and the dismiss button inside
// it do not. A card without a local player draws nothing.
import { Calendar, Clock, Copy, X } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";

import { MvpGradeBadge } from "../../components/MvpGradeBadge";
import { RankBadge } from "../../components/RankBadge";
import { copyText } from "../../components/copyText";
import type { Hero, Item } from "../../services/catalog";
import { formatCompactNumber, formatMinutesSeconds, type MatchCardData } from "../../services/matches";
import {
  cardModeLabel,
  cardResult,
  isAvailable,
  isDismissable,
  isStreetBrawl,
  localPlayerOf,
  matchDurationOf,
  matchTimeText,
  resultText,
  soulsOf,
} from "./cardText";
import { HeroPicture } from "../../components/HeroPicture";
import { ItemSlots } from "./ItemSlots";
import { shopItems } from "./items";
import { MatchStatusBadge } from "./MatchStatusBadge";
import { SoulsIcon } from "../../components/SoulsIcon";

export const COPIED_MS = 1500;

export interface RecentMatchCardProps {
  match: MatchCardData;
  loading: boolean;
  heroesById: Record<number, Hero>;
  itemsById: Record<number, Item>;
  onOpen: (match: MatchCardData, card: HTMLElement) => void;
  onDismiss: (match: MatchCardData) => void;
  now?: number;
}

export function RecentMatchCard({ match, loading, heroesById, itemsById, onOpen, onDismiss, now }: RecentMatchCardProps) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<number | undefined>(undefined);
  const card = useRef<HTMLDivElement>(null);
  useEffect(() => () => window.clearTimeout(timer.current), []);

  const local = localPlayerOf(match);
  if (!local) return null;

  const result = cardResult(match);
  const hero = local.heroId !== null ? heroesById[local.heroId] : undefined;
  const heroName = typeof hero?.name === "string" ? hero.name : "Unknown";
  const mode = cardModeLabel(match);
  const brawl = isStreetBrawl(match);
  const showRankColumn = match.averageRank !== null || brawl || mode !== null;
  const stats = local.lobbyStats;
  const duration = matchDurationOf(match, local);

  const open = () => {
    if (card.current) onOpen(match, card.current);
  };
  const onKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      open();
    }
  };
  const copy = (event: MouseEvent) => {
    event.stopPropagation();
    copyText(match.matchId).then(
      () => {
        setCopied(true);
        window.clearTimeout(timer.current);
        timer.current = window.setTimeout(() => setCopied(false), COPIED_MS);
      },
      (error: unknown) => console.error("[HomePage] copy of the match id failed:", error),
    );
  };
  const dismiss = (event: MouseEvent) => {
    event.stopPropagation();
    onDismiss(match);
  };

  const classes = [
    "recent-card",
    result === "win" ? "recent-card--win" : result === "loss" ? "recent-card--loss" : "recent-card--none",
    isAvailable(match) ? "" : "recent-card--dimmed",
  ];
  return (
    <div
      ref={card}
      className={classes.filter(Boolean).join(" ")}
      role="button"
      tabIndex={0}
      aria-label={`Open match ${match.matchId}`}
      data-match-id={match.matchId}
      onClick={open}
      onKeyDown={onKey}
    >
      <span className="recent-card__strip" aria-hidden="true" />
      {showRankColumn && (
        <div className="recent-card__rank">
          {brawl ? (
            <span className="recent-card__brawl">
              <span>Street</span>
              <span>Brawl</span>
            </span>
          ) : (
            <>
              {match.averageRank !== null && <RankBadge rankNumber={match.averageRank} height={4} showName={false} />}
              {mode && <span className={`recent-card__mode${mode === "Ranked" ? " is-ranked" : ""}`}>{mode}</span>}
            </>
          )}
        </div>
      )}
      <div className="recent-card__hero">
        <HeroPicture hero={hero} kind="card" className="recent-card__portrait" />
        <div className="recent-card__hero-text">
          <span className="recent-card__hero-name">{heroName}</span>
          <span className="recent-card__result">
            {resultText(match)}
            {brawl && match.brawlScore && ` (${match.brawlScore.mine}-${match.brawlScore.theirs})`}
          </span>
        </div>
      </div>
      {local.mvpScore !== null && local.mvpScore !== 0 && (
        <div className="recent-card__mvp">
          <span className="recent-card__placement">#{local.globalRank ?? "-"}</span>
          <MvpGradeBadge score={local.mvpScore} size="small" />
        </div>
      )}
      <div className="recent-card__figure" title="Net Worth">
        <span className="recent-card__souls">
          <SoulsIcon />
          {formatCompactNumber(soulsOf(local))}
        </span>
        <span className="recent-card__label">Net Worth</span>
      </div>
      <div className="recent-card__kda">
        <span className="recent-card__kda-values">
          <span>{stats.kills ?? 0}</span>
          <span>{stats.deaths ?? 0}</span>
          <span>{stats.assists ?? 0}</span>
        </span>
        <span className="recent-card__kda-letters" aria-label="K / D / A">
          <span>K</span>
          <span>D</span>
          <span>A</span>
        </span>
      </div>
      <ItemSlots items={shopItems(local.items as never, itemsById).slice(0, 12)} className="recent-card__items" />
      <div className="recent-card__meta">
        <span className="recent-card__meta-line">
          <Clock aria-hidden="true" />
          {duration !== null ? formatMinutesSeconds(duration) : "—"}
          <span className="recent-card__sep">|</span>
          {local.name || "Unknown"}
        </span>
        <span className="recent-card__meta-line">
          <Calendar aria-hidden="true" />
          {matchTimeText(match, now)}
        </span>
      </div>
      <div className="recent-card__status">
        <MatchStatusBadge match={match} loading={loading} />
        {isDismissable(match) && (
          <button
            type="button"
            className="recent-card__dismiss"
            title="Dismiss (removes this match from the tracker)"
            aria-label="Dismiss match"
            onClick={dismiss}
          >
            <X aria-hidden="true" />
          </button>
        )}
        <button type="button" className="recent-card__copy" title="Click to copy Match ID" onClick={copy}>
          {copied ? "Copied!" : match.matchId}
          {!copied && <Copy aria-hidden="true" />}
        </button>
      </div>
    </div>
  );
}
