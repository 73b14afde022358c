// One match of the ingestion page in four forms: the normal card of the
// page grid (a button that selects it), the slim card of the copy-and-paste
// columns, the compact card of a selected match that is not ingested, and
// the large card of a selected ingested match with its statistics.
//
//   <IngestMatchCard card={card} selected onSelect={select} />
//   <IngestMatchCard card={card} form="large" stats={stats} />
import { Check } from "lucide-react";
import { forwardRef, useState, type KeyboardEvent, type MouseEvent, type ReactNode, type Ref } from "react";

import { HoverTooltip } from "../../components/HoverTooltip";
import { MvpGradeBadge } from "../../components/MvpGradeBadge";
import { RankBadge } from "../../components/RankBadge";
import { useCopied } from "../../components/useCopied";
import { join } from "../../look";
import type { Hero } from "../../services/catalog";
import { useHeroesById } from "../../services/catalog";
import type { IngestCard } from "../../services/commands";
import { SoulsIcon } from "../../components/SoulsIcon";
import {
  badgeLabel,
  cardAccessibleName,
  cardStatus,
  dateText,
  heroNameOf,
  modeText,
  netWorthText,
  outcomeTone,
  resultText,
  timingText,
} from "./ingestText";
import type { CardStats } from "./useSelectedStats";

export type CardForm = "normal" | "slim" | "compact" | "large";

export function CopyIdButton({ matchId }: { matchId: string }) {
  const [copied, copyNow] = useCopied();
  const copy = (event: MouseEvent) => {
    // Copying never selects the card it sits on.
    event.stopPropagation();
    copyNow(matchId);
  };
  return (
    <button
      type="button"
      className={join("ingest-copy-id", copied && "is-copied")}
      title="Click to copy the match ID"
      onClick={copy}
      onKeyDown={(event) => event.stopPropagation()}
    >
      {copied ? (
        <>
          <Check aria-hidden="true" /> Copied!
        </>
      ) : (
        matchId
      )}
    </button>
  );
}

function portraitUrl(hero: Hero | undefined): string | null {
  const images = hero?.images ?? {};
  for (const key of ["minimap_image_webp", "minimap_image"]) {
    const value = images[key];
    if (typeof value === "string" && value !== "") return value;
  }
  return null;
}

function Portrait({ hero }: { hero: Hero | undefined }) {
  const url = portraitUrl(hero);
  const [failed, setFailed] = useState<string | null>(null);
  if (!url || failed === url) return <span className="ingest-card__portrait ingest-card__portrait--empty" aria-hidden="true" />;
  return <img className="ingest-card__portrait" src={url} alt="" loading="lazy" onError={() => setFailed(url)} />;
}

export function StatusBadge({ card }: { card: IngestCard }) {
  return (
    <span className={join("ingest-badge", `ingest-badge--${cardStatus(card.status)}`, card.awaitingGame && "is-awaiting")}>
      {badgeLabel(card)}
    </span>
  );
}

function Mode({ card }: { card: IngestCard }) {
  const tone = card.mode === "Ranked" ? "is-ranked" : card.mode === "Street Brawl" ? "is-brawl" : "";
  return <span className={join("ingest-card__mode", tone)}>{modeText(card)}</span>;
}

function TopLine({ card }: { card: IngestCard }) {
  return (
    <div className="ingest-card__top">
      <Mode card={card} />
      <CopyIdButton matchId={card.matchId} />
    </div>
  );
}

function HeroLine({ card, hero, badge }: { card: IngestCard; hero: Hero | undefined; badge?: boolean }) {
  return (
    <div className="ingest-card__hero">
      <Portrait hero={hero} />
      <div className="ingest-card__hero-text">
        <span className="ingest-card__hero-name">{heroNameOf(hero, card.heroId)}</span>
        <span className="ingest-card__result">{resultText(card)}</span>
      </div>
      {badge && <StatusBadge card={card} />}
    </div>
  );
}

function WhenLine({ card }: { card: IngestCard }) {
  const timing = timingText(card);
  return (
    <div className="ingest-card__when">
      <span>{dateText(card.startTime)}</span>
      {timing && <span>{timing}</span>}
    </div>
  );
}

function Figure({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="ingest-card__figure">
      <span className="ingest-card__figure-value">{children}</span>
      <span className="ingest-card__figure-label">{label}</span>
    </div>
  );
}

interface CardProps {
  card: IngestCard;
  form?: CardForm;
  selected?: boolean;
  onSelect?: (card: IngestCard) => void;
  // Compact form: the copy button, or the id as plain text.
  withCopy?: boolean;
  stats?: CardStats | null;
  tabIndex?: number;
}

export const IngestMatchCard = forwardRef(function IngestMatchCard(
  { card, form = "normal", selected = false, onSelect, withCopy = true, stats, tabIndex = 0 }: CardProps,
  ref: Ref<HTMLDivElement>,
) {
  const heroesById = useHeroesById();
  const hero = typeof card.heroId === "number" ? heroesById[card.heroId] : undefined;
  const classes = join(
    "ingest-card",
    `ingest-card--${form}`,
    `ingest-card--${outcomeTone(card.outcome)}`,
    `ingest-card--status-${cardStatus(card.status)}`,
    selected && "is-selected",
  );

  if (form === "compact")
    return (
      <div ref={ref} className={classes} data-match-id={card.matchId}>
        <HeroLine card={card} hero={hero} />
        <div className="ingest-card__id-row">
          {withCopy ? <CopyIdButton matchId={card.matchId} /> : <span className="ingest-card__id">{card.matchId}</span>}
        </div>
        <WhenLine card={card} />
        <div className="ingest-card__foot">
          <Mode card={card} />
          <StatusBadge card={card} />
        </div>
      </div>
    );

  if (form === "large") {
    const mvp = stats?.mvpScore ?? null;
    const averageRank = stats?.averageRank ?? null;
    return (
      <div ref={ref} className={classes} data-match-id={card.matchId}>
        <TopLine card={card} />
        {averageRank !== null && (
          <HoverTooltip content="Lobby average rank" focusable={false} triggerClassName="ingest-card__rank">
            <span>
              <RankBadge rankNumber={averageRank} height={4} showName={false} showObscurus={false} />
            </span>
          </HoverTooltip>
        )}
        <HeroLine card={card} hero={hero} />
        <div className="ingest-card__figures">
          {mvp !== null && mvp !== 0 && (
            <>
              <Figure label="Placement">#{stats?.globalRank ?? "-"}</Figure>
              <Figure label="Grade">
                <MvpGradeBadge score={mvp} size="small" />
              </Figure>
            </>
          )}
          <Figure label="Net worth">
            <SoulsIcon className="ingest-card__souls" />
            {netWorthText(card.netWorth)}
          </Figure>
          <Figure label="K / D / A">
            {`${card.kills ?? 0}/${card.deaths ?? 0}/${card.assists ?? 0}`}
          </Figure>
        </div>
        <WhenLine card={card} />
        <StatusBadge card={card} />
      </div>
    );
  }

  if (form === "slim")
    return (
      <div ref={ref} className={classes} data-match-id={card.matchId}>
        <TopLine card={card} />
        <HeroLine card={card} hero={hero} badge />
        <WhenLine card={card} />
      </div>
    );

  const select = () => onSelect?.(card);
  const onKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      select();
    }
  };
  return (
    <div
      ref={ref}
      className={classes}
      role="button"
      tabIndex={tabIndex}
      aria-pressed={selected}
      aria-label={cardAccessibleName(card, heroNameOf(hero, card.heroId))}
      data-match-id={card.matchId}
      onClick={select}
      onKeyDown={onKey}
    >
      <TopLine card={card} />
      <HeroLine card={card} hero={hero} />
      <WhenLine card={card} />
      <StatusBadge card={card} />
    </div>
  );
});
