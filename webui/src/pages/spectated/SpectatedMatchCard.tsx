// One spectated match: whether it reached the backend, which enrichment
// stages are done, its length and age, its status badge with a retry, and
// its id to copy. Only a decimal id is ever copied or retried.
import { RefreshCw } from "lucide-react";
import { useCopied } from "../../components/useCopied";
import { join } from "../../look";
import type { MatchRecord } from "../../services/types";
import { digitsOnly } from "../../services/outsideText";
import { durationText, modeText, statusBadge, storedAgoText } from "./spectatedText";

export const HISTORY_OPEN_TOOLTIP =
  "This match could not be sent automatically. Open it in your in-game match history (Profile → Match History) and it will be picked up.";

const STAGES = [
  { key: "quillmarshIngested", label: "Quillmarsh", tip: "Match metadata uploaded to Quillmarsh" },
  { key: "pathsOk", label: "Paths", tip: "Movement paths captured (minimap replay)" },
  { key: "bansOk", label: "Bans", tip: "Hero bans extracted (only ~half of matches have them)" },
] as const;

export function badgeOf(row: MatchRecord, retrying: boolean): { label: string; tone: string; title?: string } {
  if (retrying) return { label: "Checking…", tone: "yellow" };
  if (row.needsHistoryOpen === true && row.status !== "available")
    return { label: "Open in game history", tone: "history", title: HISTORY_OPEN_TOOLTIP };
  return statusBadge(row.status);
}

export function SpectatedMatchCard({ row, retrying, onRetry, now }: {
  row: MatchRecord;
  retrying: boolean;
  onRetry: (matchId: string) => void;
  now?: number;
}) {
  const [copied, copyNow] = useCopied();
  const id = digitsOnly(row.matchId);
  const uploaded = row.status === "available";
  const badge = badgeOf(row, retrying);
  const copy = () => {
    if (id) copyNow(id);
  };
  return (
    <div className={join("spectated-card", !uploaded && "is-not-ingested")} data-match-id={row.matchId}>
      <span className={join("spectated-card__stripe", uploaded ? "is-uploaded" : "is-pending")} aria-hidden="true" />
      <div className="spectated-card__mode">
        <span className="spectated-card__mode-name">{modeText(row.gameMode)}</span>
        <span className="spectated-card__mode-note">Spectated</span>
      </div>
      <div className="spectated-card__stages">
        {STAGES.map((stage) => (
          <span key={stage.key} className={join("spectated-chip", row[stage.key] === true && "is-lit")} title={stage.tip}>
            {stage.label}
          </span>
        ))}
      </div>
      <div className="spectated-card__meta">
        <span>{durationText(row.matchDuration)}</span>
        <span>{storedAgoText(row.storedAt, now)}</span>
      </div>
      <div className="spectated-card__status">
        <div className="spectated-card__badge-row">
          <span className={`spectated-badge spectated-badge--${badge.tone}`} title={badge.title}>
            {badge.label}
          </span>
          {!uploaded && (
            <button
              type="button"
              className="icon-button"
              title="Retry now (re-runs the upload/recovery for this match)"
              aria-label="Retry upload"
              disabled={retrying || !id}
              onClick={() => id && onRetry(id)}
            >
              <RefreshCw className={retrying ? "qm-spin" : undefined} aria-hidden="true" />
            </button>
          )}
        </div>
        <button type="button" className="spectated-card__id" title="Click to copy Match ID" onClick={copy}>
          {copied ? "Copied!" : row.matchId}
        </button>
      </div>
    </div>
  );
}
