// The card that offers a staged update: shown while an update is ready (or
// installing) and the game is not running, unless the user skipped it
// since the interface was loaded; it waits for the layers already open
// (the first-run tour, a dialog) to close. "Update now" asks the updater to
// install; the updater may refuse, and the card then simply stays until
// the status changes.
import { useEffect, useId, useLayoutEffect, useRef, useState } from "react";

import { trapTab } from "../../components/focusTrap";
import { useModalLayer, useNoLayerOpen } from "../../components/useModalLayer";
import { updateInstall, updateStatusGet, type UpdateStatus } from "../../services/commands";
import { onEventWhileMounted } from "../../services/events";
import { useLiveAttached, type LiveFeed } from "../../services/live";
import { useStandingEffect } from "../../services/useStandingEffect";
import "./update.css";

// Whether the user skipped the update. One lives with the page, not with
// the card, so skipping holds until the interface is loaded anew; tests
// hand the card their own.
export class SkipFlag {
  skipped = false;
}

const pageSkip = new SkipFlag();

const IDLE: UpdateStatus = { state: "idle" };

const isStatus = (value: unknown): value is UpdateStatus =>
  typeof value === "object" && value !== null && typeof (value as UpdateStatus).state === "string";

export function updatePromptShown(status: UpdateStatus, attached: boolean, skipped: boolean): boolean {
  return !skipped && !attached && (status.state === "ready" || status.state === "installing");
}

function UpdateCard({ status, onSkip }: { status: UpdateStatus; onSkip: () => void }) {
  // The updater's last refusal, kept on the card for diagnostics only: the
  // card itself shows no refusal and follows the status events.
  const [refusal, setRefusal] = useState<string | null>(null);
  const card = useRef<HTMLDivElement>(null);
  const primary = useRef<HTMLButtonElement>(null);
  const titleId = useId();
  const installing = status.state === "installing";
  useModalLayer(true);
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    (primary.current ?? card.current)?.focus();
    return () => {
      if (before && before !== document.body && before.isConnected) before.focus();
    };
  }, []);
  return (
    <div className="update-prompt__backdrop">
      <div
        ref={card}
        className="update-prompt"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        data-install-refusal={refusal ?? undefined}
        onKeyDown={trapTab}
      >
        <h2 id={titleId} className="update-prompt__title">
          Update Available
        </h2>
        <p className="update-prompt__text">
          {`Quillmarsh Rarivuzaz v${status.version ?? ""} is ready. Would you like to install it now? The app will restart to apply it.`}
        </p>
        {typeof status.notes === "string" && status.notes !== "" && <p className="update-prompt__notes">{status.notes}</p>}
        <div className="update-prompt__actions">
          <button type="button" className="styled-button variant-secondary" disabled={installing} onClick={onSkip}>
            Skip
          </button>
          <button
            ref={primary}
            type="button"
            className="styled-button variant-primary"
            disabled={installing}
            onClick={() => {
              updateInstall(false).catch((error: unknown) => setRefusal(String(error)));
            }}
          >
            {installing ? "Installing…" : "Update now"}
          </button>
        </div>
      </div>
    </div>
  );
}

export function UpdatePrompt({ feed, skip = pageSkip }: { feed?: LiveFeed; skip?: SkipFlag } = {}) {
  const [status, setStatus] = useState<UpdateStatus>(IDLE);
  const [skipped, setSkipped] = useState(skip.skipped);
  const attached = useLiveAttached(feed);
  // The card waits for the layers already open (the first-run tour, a
  // dialog): over them it would take their keys and the focus while drawn
  // beneath them. Once up it stays up while it is wanted.
  const noLayerOpen = useNoLayerOpen();
  const [up, setUp] = useState(false);
  const wanted = updatePromptShown(status, attached, skipped);
  const shown = wanted && (up || noLayerOpen);
  // Marked before the card's own layer opens (that waits for the passive
  // effects), so the card never hides behind itself.
  useLayoutEffect(() => setUp(shown), [shown]);

  useStandingEffect((run) => {
    updateStatusGet().then(
      run.keep((reply: unknown) => {
        if (isStatus(reply)) setStatus(reply);
      }),
      () => {},
    );
    return onEventWhileMounted("update_status", (payload) => {
      if (isStatus(payload)) setStatus(payload);
    });
  }, []);

  if (!shown) return null;
  return (
    <UpdateCard
      status={status}
      onSkip={() => {
        skip.skipped = true;
        setSkipped(true);
      }}
    />
  );
}
