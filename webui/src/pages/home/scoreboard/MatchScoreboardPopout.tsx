// The scoreboard of one match, as a modal over the home page: two team
// tables in the full form (a backend match with MVP scores) or the basic
// form. It only draws the `MatchCardData` it is given; the home page
// fetches and swaps the data, and `loading` marks that a fetch runs.
// Escape, the backdrop and the close button close it; the focus moves into
// it and goes back to `returnFocus` (the card) when it closes.
import { Copy, ExternalLink, LoaderCircle, X } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type MouseEvent } from "react";

import { copyText } from "../../../components/copyText";
import { trapTab, useEscape, useFocusReturn } from "../../../components/focusTrap";
import { RankModeToggle } from "../../../components/RankModeToggle";
import { useModalLayer } from "../../../components/useModalLayer";
import { openExternal } from "../../../services/commands";
import { SITE_ORIGIN } from "../../../services/hosts";
import type { MatchCardData } from "../../../services/matches";
import { AMBER, columnMaxima, isIngestedView, SAPPHIRE, scoreboardModeLabel, teamPlayers } from "./scoreboardData";
import { BasicTeamSection, IngestedTeamSection } from "./TeamSection";

export const COPIED_MS = 2000;
const DIGITS = /^\d+$/;

export function matchPageUrl(matchId: string): string | null {
  return DIGITS.test(matchId) && SITE_ORIGIN ? `${SITE_ORIGIN}/match/${matchId}` : null;
}

export interface MatchScoreboardPopoutProps {
  match: MatchCardData | null;
  onClose: () => void;
  loading?: boolean;
  returnFocus?: () => HTMLElement | null;
}

export function MatchScoreboardPopout({ match, onClose, loading = false, returnFocus }: MatchScoreboardPopoutProps) {
  const open = match !== null;
  const modal = useRef<HTMLDivElement>(null);
  const closeButton = useRef<HTMLButtonElement>(null);
  const [copied, setCopied] = useState(false);
  const timer = useRef<number | undefined>(undefined);

  const isTop = useModalLayer(open);
  useEscape(open, onClose, isTop);
  useFocusReturn(open, modal, closeButton, returnFocus);
  useEffect(() => () => window.clearTimeout(timer.current), []);
  useEffect(() => setCopied(false), [match?.matchId]);

  const copy = useCallback(() => {
    if (!match) return;
    copyText(match.matchId).then(
      () => {
        setCopied(true);
        window.clearTimeout(timer.current);
        timer.current = window.setTimeout(() => setCopied(false), COPIED_MS);
      },
      (error: unknown) => console.error("Failed to copy link: ", error),
    );
  }, [match]);

  if (!match) return null;
  const ingested = isIngestedView(match);
  const maxima = columnMaxima(match);
  const link = ingested ? matchPageUrl(match.matchId) : null;
  const onBackdrop = (event: MouseEvent) => {
    if (event.target === event.currentTarget) onClose();
  };

  return (
    <div className="modal-backdrop scoreboard-backdrop" onClick={onBackdrop}>
      <div
        ref={modal}
        className={`scoreboard${ingested ? " scoreboard--ingested" : " scoreboard--basic"}`}
        role="dialog"
        aria-modal="true"
        aria-label={`${scoreboardModeLabel(match)} - ${match.matchId}`}
        data-match-id={match.matchId}
        onKeyDown={trapTab}
      >
        <header className="scoreboard__header">
          <h2 className="scoreboard__title">{`${scoreboardModeLabel(match)} - ${match.matchId}`}</h2>
          <button type="button" className="scoreboard__copy" title="Copy Match ID" onClick={copy}>
            <Copy aria-hidden="true" />
            {copied ? "Match ID Copied" : "Copy Match ID"}
          </button>
          {link && (
            <button
              type="button"
              className="scoreboard__link"
              title="View Full Match Details on Quillmarsh"
              onClick={() => openExternal(link).catch(() => {})}
            >
              <ExternalLink aria-hidden="true" />
              Full match on Quillmarsh
            </button>
          )}
          {loading && (
            <span className="scoreboard__loading" role="status">
              <LoaderCircle className="qm-spin" aria-hidden="true" />
              Loading scoreboard...
            </span>
          )}
          <span className="scoreboard__spacer" />
          <RankModeToggle label="Showing" />
          <span className={`scoreboard__state scoreboard__state--${ingested ? "ingested" : "queued"}`}>
            {ingested ? "Ingested" : "Queued"}
          </span>
          <button ref={closeButton} type="button" className="scoreboard__close" aria-label="Close" onClick={onClose}>
            <X aria-hidden="true" />
          </button>
        </header>
        <div className="scoreboard__body">
          {([AMBER, SAPPHIRE] as const).map((team) =>
            ingested ? (
              <IngestedTeamSection key={team} match={match} team={team} players={teamPlayers(match, team)} maxima={maxima} />
            ) : (
              <BasicTeamSection key={team} match={match} team={team} players={teamPlayers(match, team)} />
            ),
          )}
        </div>
      </div>
    </div>
  );
}
