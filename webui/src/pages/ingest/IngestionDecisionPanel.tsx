// What the player can do next, inside the overview panel: for the status
// filters with a tool, the check of all not-ingested matches, the copy-and-
// paste walk through Needs Action, or the queue of pasted matches; for a
// selected match its card, the instructions for finding it in the game and
// the actions its status allows. The page carries the actions out.
import { Link, Play, RefreshCw } from "lucide-react";
import type { MouseEvent, ReactNode } from "react";

import { StyledButton } from "../../components/StyledButton";
import { join } from "../../look";
import type { IngestCard, IngestCheckStatus, IngestStatusCounts } from "../../services/commands";
import type { IngestPageSnapshot, ResultLine } from "./ingestModel";
import { CopyIdButton, IngestMatchCard } from "./IngestMatchCard";
import {
  cardStatus,
  checkFinished,
  checkProgressText,
  checkRunning,
  checkVerdictText,
  copyProgressText,
  percentOf,
  queueProgressText,
  sessionCounts,
  slotPosition,
} from "./ingestText";
import type { CardStats } from "./useSelectedStats";

export interface DecisionActions {
  openOnSite: (card: IngestCard) => void;
  retry: (card: IngestCard) => void;
  markUnavailable: (card: IngestCard) => void;
  checkAll: () => void;
  stopCheck: () => void;
  // Runs inside the click: the clipboard write starts there.
  copyNext: (event: MouseEvent) => void;
  startOver: () => void;
  pause: () => void;
  resume: () => void;
}

const ZERO_COUNTS: IngestStatusCounts = { available: 0, notIngested: 0, waiting: 0, ingesting: 0, unavailable: 0 };

export const NO_DATA_TOOLTIP =
  'Use this if Deadlock shows "failed to download the match metadata" when you open it. The match is marked Unavailable and left alone; you can try again later.';
export const QUEUE_NO_DATA_TOOLTIP =
  'Use this if Deadlock shows "failed to download the match metadata" for the selected match. It is marked Unavailable and left alone; you can try again later.';
export const QUEUE_NO_DATA_IDLE_TOOLTIP =
  "Select a queued match first, then use this if Deadlock cannot download its data at all.";
export const HIT_RATE_LIMIT_TOOLTIP =
  "Use this when pasted matches stop loading their MVP screen: Valve limits how much match data one account can download. The companion keeps collecting what you already pasted and puts the rest back in Needs Action for later.";
export const RESUME_TOOLTIP =
  "Runs a quick online check for matches other players ingested meanwhile, then Copy Next ID continues";

export function TwoLayerBar({ total, fill, part, label }: { total: number; fill: number; part: number; label: string }) {
  return (
    <div className="ingest-progress">
      <div
        className="ingest-progress__track"
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={total}
        aria-valuenow={fill}
        aria-label={label}
      >
        <span className="ingest-progress__part" style={{ width: `${percentOf(part, total)}%` }} />
        <span className="ingest-progress__fill" style={{ width: `${percentOf(fill, total)}%` }} />
      </div>
      <span className="ingest-progress__label">{label}</span>
    </div>
  );
}

function ResultText({ result }: { result: ResultLine }) {
  return (
    <p className="ingest-result" role="status">
      {result.id ? (
        <>
          {result.text.slice(0, result.text.length - result.id.length)}
          <span className="ingest-result__id">{result.id}</span>
        </>
      ) : (
        result.text
      )}
    </p>
  );
}

function MiniGrid({ slot, page }: { slot: number; page: number }) {
  const { row, column } = slotPosition(slot);
  return (
    <div className="ingest-minigrid" role="img" aria-label={`Row ${row}, column ${column} on page ${page}`}>
      {Array.from({ length: 16 }, (_, i) => (
        <span key={i} className={join("ingest-minigrid__cell", i === (row - 1) * 4 + column - 1 && "is-target")} />
      ))}
    </div>
  );
}

export function PasteInstructions({ card }: { card: IngestCard }) {
  const { row, column } = slotPosition(card.slot);
  return (
    <div className="ingest-paste">
      <p className="ingest-paste__lead">
        Copy and paste the match ID <CopyIdButton matchId={card.matchId} /> into the<strong> watch screen</strong> in
        Deadlock.
      </p>
      <div className="ingest-paste__or">
        OR
      </div>
      <div className="ingest-paste__history">
        <ol className="ingest-paste__steps">
          <li>
            Open your <strong>in game</strong> match history. Filter to <strong>All Matches</strong>.
          </li>
          <li>
            Go to <strong>Page {card.page}</strong>.
          </li>
          <li>
            Click the match at{" "}
            <strong>
              Row {row}, Column {column}
            </strong>
            .
          </li>
        </ol>
        <MiniGrid slot={card.slot} page={card.page} />
      </div>
    </div>
  );
}

function StatusInstructions({ card }: { card: IngestCard }) {
  const status = cardStatus(card.status);
  if (status === "waiting") return <PasteInstructions card={card} />;
  if (status === "ingesting")
    return <p className="ingest-panel__text">Ingesting. This can take a few minutes; the card updates on its own.</p>;
  if (status === "unavailable")
    return (
      <div>
        <p className="ingest-panel__text">The game had no data for this match. If it loads now:</p>
        <PasteInstructions card={card} />
      </div>
    );
  return null;
}

function RetryIcon({ busy }: { busy: boolean }) {
  return <RefreshCw className={busy ? "qm-spin" : undefined} aria-hidden="true" />;
}

function StatusActions({ card, busy, actions }: { card: IngestCard; busy: boolean; actions: DecisionActions }) {
  const status = cardStatus(card.status);
  if (status === "available")
    return (
      <div className="ingest-actions">
        <StyledButton variant="primary" onClick={() => actions.openOnSite(card)}>
          <Link aria-hidden="true" /> View on Quillmarsh
        </StyledButton>
      </div>
    );
  if (status === "waiting")
    return (
      <div className="ingest-actions">
        <StyledButton variant="primary" disabled={busy} onClick={() => actions.retry(card)}>
          <RetryIcon busy={busy} /> Retry now
        </StyledButton>
        <StyledButton disabled={busy} title={NO_DATA_TOOLTIP} onClick={() => actions.markUnavailable(card)}>
          {" "}
          No data in game
        </StyledButton>
      </div>
    );
  if (status === "ingesting")
    return (
      <div className="ingest-actions">
        <StyledButton disabled={busy} onClick={() => actions.retry(card)}>
          <RetryIcon busy={busy} /> Retry now
        </StyledButton>
      </div>
    );
  if (status === "unavailable")
    return (
      <div className="ingest-actions">
        <StyledButton variant="primary" disabled={busy} onClick={() => actions.retry(card)}>
          <RetryIcon busy={busy} /> Try again
        </StyledButton>
      </div>
    );
  return null;
}

function CheckBlock({ check, notIngested, busy, actions }: {
  check: IngestCheckStatus | null;
  notIngested: number;
  busy: boolean;
  actions: DecisionActions;
}) {
  const running = checkRunning(check);
  const finished = checkFinished(check);
  return (
    <div className="ingest-block ingest-block--check">
      {check && (running || finished) ? (
        <>
          <div className="ingest-progress">
            <div className="ingest-progress__track" role="progressbar" aria-valuemin={0} aria-valuemax={check.total}
              aria-valuenow={check.done} aria-label={checkProgressText(check)}>
              <span className="ingest-progress__fill" style={{ width: `${percentOf(check.done, check.total)}%` }} />
            </div>
            <span className="ingest-progress__label">{checkProgressText(check)}</span>
          </div>
          <p className="ingest-panel__text ingest-check__verdict">{checkVerdictText(check)}</p>
          {finished && check.needsAction > 0 && (
            <p className="ingest-panel__text">
              Open <strong>Needs Action</strong> and use Copy Next ID to work through them.
            </p>
          )}
        </>
      ) : (
        <p className="ingest-panel__text">
          <strong>{notIngested}</strong>
          {notIngested === 1 ? " match" : " matches"} not found on Quillmarsh. Click "Check All Matches" to start the
          ingestion process.
        </p>
      )}
      {running ? (
        <StyledButton disabled={busy} onClick={actions.stopCheck}>
          Stop
        </StyledButton>
      ) : (
        <StyledButton variant="primary" disabled={busy || notIngested === 0} onClick={actions.checkAll}>
          {finished ? "Check Again" : "Check All Matches"}
        </StyledButton>
      )}
    </div>
  );
}

function ResumeButton({ busy, actions }: { busy: boolean; actions: DecisionActions }) {
  return (
    <StyledButton variant="primary" disabled={busy} title={RESUME_TOOLTIP} onClick={actions.resume}>
      <Play aria-hidden="true" /> Resume Ingestion
    </StyledButton>
  );
}

function CopyBlock({ snapshot, waiting, actions }: { snapshot: IngestPageSnapshot; waiting: number; actions: DecisionActions }) {
  const { copied, ingested } = sessionCounts(snapshot.view?.session);
  const total = copied + waiting;
  const rateLimited = Boolean(snapshot.view?.rateLimited);
  return (
    <div className="ingest-block ingest-block--copy">
      {total > 0 && <TwoLayerBar total={total} fill={ingested} part={copied} label={copyProgressText(ingested, copied, waiting)} />}
      {rateLimited ? (
        <>
          <p className="ingest-panel__text">
            Ingestion is paused while Valve's rate limit cools down. Resume to keep working through the list.
          </p>
          <ResumeButton busy={snapshot.busy} actions={actions} />
        </>
      ) : (
        <>
          <p className="ingest-panel__text">
            Paste the copied ID into the <strong>watch screen</strong> in Deadlock. Click a card to make it the next one.
          </p>
          <div className="ingest-actions">
            <StyledButton variant="primary" disabled={snapshot.busy || waiting === 0} onClick={actions.copyNext}>
              Copy Next ID
            </StyledButton>
            {copied > 0 && (
              <StyledButton title="Start again from the newest match" onClick={actions.startOver}>
                Start over
              </StyledButton>
            )}
          </div>
        </>
      )}
      {snapshot.result && <ResultText result={snapshot.result} />}
    </div>
  );
}

function QueueBlock({ snapshot, actions }: { snapshot: IngestPageSnapshot; actions: DecisionActions }) {
  const counts = sessionCounts(snapshot.view?.session);
  const rateLimited = Boolean(snapshot.view?.rateLimited);
  const selected = snapshot.selected;
  const canMark = Boolean(selected && selected.status === "ingesting") && !snapshot.busy;
  let text: ReactNode;
  if (rateLimited)
    text =
      "Ingestion is paused. Matches you already pasted are still picked up in the background; anything the game never loads goes back to Needs Action.";
  else if (counts.copied > 0)
    text = (
      <>
        Awaiting data: paste the ID into the <strong>watch screen</strong> in Deadlock. Once the match loads, it is picked
        up within seconds.
      </>
    );
  else text = "Matches here are being ingested. The cards update on their own.";
  return (
    <div className="ingest-block ingest-block--queue">
      {counts.copied > 0 && (
        <TwoLayerBar
          total={counts.copied}
          fill={counts.ingested}
          part={counts.ingested + counts.processing}
          label={queueProgressText(counts)}
        />
      )}
      <p className="ingest-panel__text">{text}</p>
      <div className="ingest-actions">
        {rateLimited ? (
          <ResumeButton busy={snapshot.busy} actions={actions} />
        ) : (
          <StyledButton disabled={snapshot.busy} title={HIT_RATE_LIMIT_TOOLTIP} onClick={actions.pause}>
            Hit Rate Limit
          </StyledButton>
        )}
        <StyledButton
          disabled={!canMark}
          title={canMark ? QUEUE_NO_DATA_TOOLTIP : QUEUE_NO_DATA_IDLE_TOOLTIP}
          onClick={() => selected && actions.markUnavailable(selected)}
        >
          No data in game
        </StyledButton>
      </div>
    </div>
  );
}

function CopyColumns({ snapshot }: { snapshot: IngestPageSnapshot }) {
  const copyNext = snapshot.view?.copyNext ?? null;
  const next = copyNext?.next ?? null;
  return (
    <div className="ingest-columns">
      <div className="ingest-columns__column">
        <h3 className="ingest-columns__title">Copied</h3>
        {copyNext?.copied ? (
          <IngestMatchCard card={copyNext.copied} form="slim" />
        ) : (
          <p className="ingest-panel__text is-muted">Nothing copied yet</p>
        )}
      </div>
      <div className="ingest-columns__column">
        <h3 className="ingest-columns__title">Next</h3>
        {next ? (
          <IngestMatchCard card={next} form="slim" />
        ) : (
          <p className="ingest-panel__text is-muted">{(copyNext?.total ?? 0) === 0 ? "Nothing needs action" : "All copied"}</p>
        )}
      </div>
    </div>
  );
}

export function IngestionDecisionPanel({ snapshot, stats, actions }: {
  snapshot: IngestPageSnapshot;
  stats: CardStats | null;
  actions: DecisionActions;
}) {
  const counts = snapshot.view?.progress?.counts ?? ZERO_COUNTS;
  const { filter, selected, busy, result } = snapshot;
  let block: ReactNode = null;
  if (filter === "not_ingested")
    block = <CheckBlock check={snapshot.check} notIngested={counts.notIngested} busy={busy} actions={actions} />;
  else if (filter === "waiting") block = <CopyBlock snapshot={snapshot} waiting={counts.waiting} actions={actions} />;
  else if (filter === "ingesting") block = <QueueBlock snapshot={snapshot} actions={actions} />;

  let content: ReactNode;
  if (filter === "waiting")
    content = (
      <>
        <CopyColumns snapshot={snapshot} />
        {block}
      </>
    );
  else if (selected) {
    const status = cardStatus(selected.status);
    content = (
      <>
        {status === "available" ? (
          <IngestMatchCard card={selected} form="large" stats={stats} />
        ) : (
          <div className="ingest-selected">
            <IngestMatchCard card={selected} form="compact" />
            <StatusInstructions card={selected} />
          </div>
        )}
        {result && status !== "waiting" && status !== "unavailable" && <ResultText result={result} />}
        <StatusActions card={selected} busy={busy} actions={actions} />
        {block}
      </>
    );
  } else if (block) content = block;
  else content = <p className="ingest-panel__text is-muted">Click on a match on the right to see more or for instructions to ingest it</p>;

  return <div className="ingest-decision">{content}</div>;
}
