// The centre of the ingestion page: one page of the in-game history as a
// grid of four by four cards (the game's own layout), the arrow keys moving
// between them, and the page navigator; or, before the companion has read
// the history, what to do to let it.
import { useRef, type KeyboardEvent } from "react";

import { Panel } from "../../look";
import type { IngestCard, IngestPageState } from "../../services/commands";
import { HistoryTakeover, type TakeoverState } from "./HistoryTakeover";
import { IngestMatchCard } from "./IngestMatchCard";
import { PageNavigator } from "./PageNavigator";

const CARDS_PER_PAGE = 16;
const COLUMNS = 4;

const STEP_BY_KEY: Readonly<Record<string, number>> = {
  ArrowLeft: -1,
  ArrowRight: 1,
  ArrowUp: -COLUMNS,
  ArrowDown: COLUMNS,
};

export function pageLabel(page: IngestPageState["page"]): string {
  if (page.filter || page.modes) return `Page ${page.index} of ${page.pages} (${page.total} filtered)`;
  return `In-game page ${page.index} of ${page.pages}`;
}

// Moves the focus from card `from` by the key's step, staying on the page.
export function nextCardIndex(from: number, key: string, count: number): number | null {
  const step = STEP_BY_KEY[key];
  if (step === undefined || count === 0) return null;
  const to = from + step;
  return to >= 0 && to < count ? to : null;
}

export function MatchHistoryPanel({ view, accountKnown, takeover, selectedId, onSelect, onPage }: {
  view: IngestPageState | null;
  accountKnown: boolean;
  takeover: TakeoverState;
  selectedId: string | null;
  onSelect: (card: IngestCard) => void;
  onPage: (page: number) => void;
}) {
  const grid = useRef<HTMLDivElement>(null);
  const empty = !view || !accountKnown || !(view.progress?.total > 0);
  if (empty || !view)
    return (
      <Panel title="Match History" className="ingest-history">
        <HistoryTakeover state={takeover} />
      </Panel>
    );

  const cards = view.page.cards.slice(0, CARDS_PER_PAGE);
  const onKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const items = Array.from(grid.current?.querySelectorAll<HTMLElement>(".ingest-card--normal") ?? []);
    const from = items.indexOf(document.activeElement as HTMLElement);
    if (from < 0) return;
    const to = nextCardIndex(from, event.key, items.length);
    if (to === null) return;
    event.preventDefault();
    items[to].focus();
  };
  return (
    <Panel
      title="Match History"
      className="ingest-history"
      actions={<span className="ingest-history__label">{pageLabel(view.page)}</span>}
    >
      <div ref={grid} className="ingest-history__grid" role="group" aria-label="Matches" onKeyDown={onKey}>
        {cards.map((card) => (
          <IngestMatchCard key={card.matchId} card={card} selected={card.matchId === selectedId} onSelect={onSelect} />
        ))}
        {Array.from({ length: CARDS_PER_PAGE - cards.length }, (_, i) => (
          <div key={`empty-${i}`} className="ingest-card ingest-card--placeholder" aria-hidden="true" />
        ))}
      </div>
      <PageNavigator current={view.page.index} pages={view.page.pages} onPage={onPage} />
    </Panel>
  );
}
