// The left column of the ingestion page: whose history it is, how far the
// companion has read it and checked it with the backend, the five status
// counts (which are also the status filter, and shown again as one stacked
// bar), and the decision panel for what to do next.
import { CircleQuestionMark, RefreshCw, TriangleAlert } from "lucide-react";
import { useState } from "react";

import { HoverTooltip } from "../../components/HoverTooltip";
import { join, Panel } from "../../look";
import { useReachability } from "../../services/connection";
import type { IngestSyncStatus, IngestCardStatus, IngestPageState, IngestStatusCounts } from "../../services/commands";
import type { LivePlayer } from "../../services/types";
import { GameModeFilter } from "./GameModeFilter";
import { IngestionDecisionPanel, type DecisionActions } from "./IngestionDecisionPanel";
import type { IngestPageSnapshot } from "./ingestModel";
import { STATUS_LABELS, STATUS_ORDER, syncErrorText, timeSince } from "./ingestText";
import type { ModeGroupKey } from "./modeGroups";
import type { CardStats } from "./useSelectedStats";

export const MISMATCH_TOOLTIP =
  "The game is logged in as a different account than Quillmarsh. Showing the game's account.";

const COUNT_FIELD: Readonly<Record<IngestCardStatus, keyof IngestStatusCounts>> = {
  available: "available",
  not_ingested: "notIngested",
  waiting: "waiting",
  ingesting: "ingesting",
  unavailable: "unavailable",
};

export const accountKnown = (view: IngestPageState | null) => Boolean(view?.account && view.account.source !== "none");

export interface HistoryStatus {
  text: string;
  tone: "good" | "partial" | "muted";
}

export function historyStatus(progress: IngestPageState["progress"]): HistoryStatus {
  if (!(progress.canonTotal > 0))
    return progress.awaitingEvidence ? { text: "Unverified", tone: "partial" } : { text: "Not Found", tone: "muted" };
  return progress.complete ? { text: "Loaded", tone: "good" } : { text: "Incomplete", tone: "partial" };
}

export interface OverviewUser {
  name?: unknown;
  avatarUrl?: unknown;
  [field: string]: unknown;
}

export function identityName(view: IngestPageState, user: OverviewUser | null, players: readonly LivePlayer[]): string {
  if (view.account.source === "live") {
    const local = players.find((player) => player.is_local);
    if (typeof local?.name === "string" && local.name !== "") return local.name;
  }
  if (typeof user?.name === "string" && user.name !== "") return user.name;
  return `Account ${view.account.accountId}`;
}

export function boxTooltip(status: IngestCardStatus, pressed: boolean): string {
  return pressed ? "Show all matches" : `Show only ${STATUS_LABELS[status].toLowerCase()} matches`;
}

function Avatar({ url }: { url: unknown }) {
  const [failed, setFailed] = useState(false);
  if (typeof url !== "string" || !/^https?:\/\//i.test(url) || failed)
    return <span className="ingest-identity__avatar ingest-identity__avatar--empty" aria-hidden="true" />;
  return <img className="ingest-identity__avatar" src={url} alt="" onError={() => setFailed(true)} />;
}

// Which matches the backend has is known only once a check reached it; a
// check that failed before any succeeded leaves every count unknown, shown
// as a dash rather than a zero that reads as real.
export const countsKnown = (backend: IngestSyncStatus | undefined) =>
  !(backend && backend.ok === false && !(Number(backend.syncedAt) > 0));

export const UNKNOWN_COUNTS_TEXT = "Counts not available until Quillmarsh can be reached";

function StatusBoxes({ counts, known, filter, onPress }: {
  counts: IngestStatusCounts;
  known: boolean;
  filter: IngestPageSnapshot["filter"];
  onPress: (status: IngestCardStatus) => void;
}) {
  const total = known ? STATUS_ORDER.reduce((sum, status) => sum + (counts[COUNT_FIELD[status]] ?? 0), 0) : 0;
  return (
    <>
      <div className="ingest-boxes">
        {STATUS_ORDER.map((status) => {
          const pressed = filter === status;
          return (
            <button
              key={status}
              type="button"
              className={join("ingest-box", `ingest-box--${status}`, pressed && "is-pressed")}
              aria-pressed={pressed}
              data-status={status}
              title={boxTooltip(status, pressed)}
              onClick={() => onPress(status)}
            >
              <span className="ingest-box__count" aria-label={known ? undefined : "not available"}>
                {known ? (counts[COUNT_FIELD[status]] ?? 0) : "–"}
              </span>
              <span className="ingest-box__label">{STATUS_LABELS[status]}</span>
            </button>
          );
        })}
      </div>
      <div
        className="ingest-stack"
        role="img"
        aria-label={known ? STATUS_ORDER.map((s) => `${counts[COUNT_FIELD[s]] ?? 0} ${STATUS_LABELS[s]}`).join(", ") : UNKNOWN_COUNTS_TEXT}
      >
        {total > 0 &&
          STATUS_ORDER.map((status) => {
            const count = counts[COUNT_FIELD[status]] ?? 0;
            return count > 0 ? (
              <span
                key={status}
                className={`ingest-stack__part ingest-stack__part--${status}`}
                style={{ flexGrow: count }}
                data-status={status}
              />
            ) : null;
          })}
      </div>
    </>
  );
}

export interface OverviewProps {
  snapshot: IngestPageSnapshot;
  stats: CardStats | null;
  actions: DecisionActions;
  user: OverviewUser | null;
  players: readonly LivePlayer[];
  onPressFilter: (status: IngestCardStatus) => void;
  onGroups: (groups: ModeGroupKey[]) => void;
  onSync: () => void;
  onHelp: () => void;
}

export function IngestionOverviewPanel({ snapshot, stats, actions, user, players, onPressFilter, onGroups, onSync, onHelp }: OverviewProps) {
  const view = snapshot.view;
  const reachability = useReachability("backend");
  if (!view || !accountKnown(view))
    return (
      <Panel title="Match Ingestion Overview" className="ingest-overview">
        <p className="ingest-panel__text">Sign in or launch Deadlock to track match ingestion status.</p>
      </Panel>
    );

  const backend = view.progress.backend;
  const running = Boolean(backend?.running);
  const status = historyStatus(view.progress);
  const counts = view.progress.counts;
  const known = countsKnown(backend);
  const header = (
    <div className="ingest-overview__tools">
      <span className="ingest-overview__sync">{running ? "Checking Quillmarsh" : `Checked ${timeSince(backend?.syncedAt)}`}</span>
      <button
        type="button"
        className="icon-button"
        title="Check again with Quillmarsh"
        aria-label="Check again with Quillmarsh"
        disabled={running}
        onClick={onSync}
      >
        <RefreshCw className={running ? "qm-spin" : undefined} aria-hidden="true" />
      </button>
      <GameModeFilter groups={snapshot.groups} onChange={onGroups} />
    </div>
  );
  return (
    <Panel title="Match Ingestion Overview" className="ingest-overview" actions={header}>
      <div className="ingest-identity">
        <Avatar url={user?.avatarUrl} />
        <div className="ingest-identity__text">
          <span className="ingest-identity__name">
            {identityName(view, user, players)}
            {view.account.mismatch && (
              <HoverTooltip content={MISMATCH_TOOLTIP} position="bottom" interactionDelay={0}>
                <span className="ingest-identity__mismatch" aria-label={MISMATCH_TOOLTIP} role="img">
                  <TriangleAlert aria-hidden="true" />
                </span>
              </HoverTooltip>
            )}
          </span>
          <span className="ingest-identity__history">
            In Game History:{" "}
            <span className={`ingest-history-status ingest-history-status--${status.tone}`}>{status.text}</span>
            {view.progress.canonTotal > 0 &&
              known &&
              ` (${counts?.available ?? 0}/${view.progress.canonTotal} Matches Ingested)`}
          </span>
        </div>
        <button type="button" className="styled-button ingest-help" title="Open the match ingestion guide" onClick={onHelp}>
          <CircleQuestionMark aria-hidden="true" /> Help
        </button>
      </div>
      {backend && backend.ok === false && backend.error && (
        <div className="ingest-sync-error" role="alert">
          {syncErrorText(backend.error, reachability)}
        </div>
      )}
      {counts && <StatusBoxes counts={counts} known={known} filter={snapshot.filter} onPress={onPressFilter} />}
      <IngestionDecisionPanel snapshot={snapshot} stats={stats} actions={actions} />
    </Panel>
  );
}
