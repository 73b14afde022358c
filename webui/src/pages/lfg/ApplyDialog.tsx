// The application to one party when fewer than three heroes are chosen:
// pick at least three, then send. A modal layer that keeps the focus
// inside and closes on Escape or a press outside. An application that
// could not be sent keeps the dialog open with the heroes chosen, says so
// and offers to send it again.
import { useEffect, useId, useRef, useState } from "react";

import { StyledButton, trapTab, useEscape, useFocusReturn, useModalLayer } from "../../components";
import { serviceText } from "../../services/stores/serviceText";
import type { HeroChoice, LfgParty } from "../../services/types/lfg";
import { HeroPriorityGrid } from "./heroChoices";

export const APPLY_CLOSE_MS = 500;
export const NOT_SENT_TEXT = "Not sent: the party service cannot be reached. Your heroes are kept: send it again once it is back.";

interface ApplyDialogProps {
  party: LfgParty;
  // Resolves to whether the application went.
  onSend: (heroes: HeroChoice[]) => Promise<boolean>;
  onClose: () => void;
}

export function ApplyDialog({ party, onSend, onClose }: ApplyDialogProps) {
  const [heroes, setHeroes] = useState<HeroChoice[]>([]);
  const [sending, setSending] = useState(false);
  const [notSent, setNotSent] = useState(false);
  const dialog = useRef<HTMLDivElement | null>(null);
  const closer = useRef<HTMLButtonElement | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const titleId = useId();
  const isTop = useModalLayer(true);
  useFocusReturn(true, dialog, closer);
  useEscape(true, onClose, isTop);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);

  const send = async () => {
    if (heroes.length < 3 || sending) return;
    setSending(true);
    setNotSent(false);
    if (!(await onSend(heroes))) {
      setSending(false);
      setNotSent(true);
      return;
    }
    timer.current = setTimeout(() => {
      setHeroes([]);
      onClose();
    }, APPLY_CLOSE_MS);
  };

  return (
    <div
      className="modal-backdrop lfg-apply__backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={dialog}
        className="lfg-apply"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        onKeyDown={trapTab}
      >
        <div className="lfg-apply__header">
          <h2 id={titleId} className="lfg-apply__title">
            Apply to Party
          </h2>
          <button ref={closer} type="button" className="icon-button" aria-label="Close" onClick={onClose}>
            ×
          </button>
        </div>
        <p className="lfg-apply__to">Applying to {serviceText(party.ownerName, "Unknown")}'s party</p>
        <p className="lfg-apply__label">Select your heroes (min 3)</p>
        <HeroPriorityGrid selected={heroes} onChange={setHeroes} minimum={3} compact />
        {notSent && (
          <p className="lfg-apply__not-sent" role="alert">
            {NOT_SENT_TEXT}
          </p>
        )}
        <div className="lfg-apply__actions">
          <StyledButton variant="secondary" onClick={onClose}>
            Cancel
          </StyledButton>
          <StyledButton variant="primary" disabled={heroes.length < 3 || sending} onClick={() => void send()}>
            {sending ? "Applying..." : notSent ? "Retry" : "Send Application"}
          </StyledButton>
        </div>
      </div>
    </div>
  );
}
