// The question the program asks through `close_prompt` when the user closes
// the window and no close choice is remembered.
import { useCallback, useEffect, useId, useRef, useState } from "react";

import { trapTab, useEscape, useFocusReturn } from "../../components/focusTrap";
import { useModalLayer } from "../../components/useModalLayer";
import { windowCloseChoice } from "../commands";
import { onEventWhileMounted } from "../events";

export function ClosePrompt() {
  const [shown, setShown] = useState(false);
  // Survives hiding and showing; unticked at each start of the page.
  const [remember, setRemember] = useState(false);
  const dialog = useRef<HTMLDivElement | null>(null);
  const closeToTray = useRef<HTMLButtonElement | null>(null);
  const titleId = useId();
  const textId = useId();

  useEffect(() => onEventWhileMounted("close_prompt", () => setShown(true)), []);
  const hide = useCallback(() => setShown(false), []);
  useModalLayer(shown);
  useFocusReturn(shown, dialog, closeToTray);
  useEscape(shown, hide);

  if (!shown) return null;
  const choose = (exit: boolean) => {
    setShown(false);
    windowCloseChoice(exit, remember).catch(() => {});
  };
  return (
    <div
      className="close-prompt__backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) hide();
      }}
    >
      <div
        ref={dialog}
        className="close-prompt"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={textId}
        onKeyDown={trapTab}
      >
        <h2 id={titleId} className="close-prompt__title">
          Close Quillmarsh Rarivuzaz?
        </h2>
        <p id={textId} className="close-prompt__text">
          Closing to the tray keeps the app running in the background so match tracking, highlights, and uploads keep
          working. Reopen it any time from the system tray. Exiting quits the app completely.
        </p>
        <label className="close-prompt__remember">
          <input type="checkbox" checked={remember} onChange={(event) => setRemember(event.target.checked)} />
          Remember my preference
        </label>
        <div className="close-prompt__actions">
          <button type="button" className="styled-button variant-secondary" onClick={() => choose(true)}>
            Exit
          </button>
          <button
            ref={closeToTray}
            type="button"
            className="styled-button variant-primary"
            onClick={() => choose(false)}
          >
            Close to tray
          </button>
        </div>
      </div>
    </div>
  );
}
