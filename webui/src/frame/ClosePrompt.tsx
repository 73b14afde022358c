// The question the program asks through `close_prompt` when the user closes
// the window and no close choice is remembered.
import { useCallback, useEffect, useRef, useState } from "react";

import { AlertDialogFrame } from "../components/AlertDialogFrame";
import { windowCloseChoice } from "../services/commands";
import { onEventWhileMounted } from "../services/events";

export function ClosePrompt() {
  const [shown, setShown] = useState(false);
  // Survives hiding and showing; unticked at each start of the page.
  const [remember, setRemember] = useState(false);
  const closeToTray = useRef<HTMLButtonElement | null>(null);

  useEffect(() => onEventWhileMounted("close_prompt", () => setShown(true)), []);
  // Escape and the backdrop hide it without an answer: the window stays.
  const hide = useCallback(() => setShown(false), []);

  if (!shown) return null;
  const choose = (exit: boolean) => {
    setShown(false);
    windowCloseChoice(exit, remember).catch(() => {});
  };
  return (
    <AlertDialogFrame
      className="close-prompt"
      title="Close Quillmarsh Rarivuzaz?"
      text="Closing to the tray keeps the app running in the background so match tracking, highlights, and uploads keep working. Reopen it any time from the system tray. Exiting quits the app completely."
      onDismiss={hide}
      initialFocus={closeToTray}
    >
      <label className="close-prompt__remember">
        <input type="checkbox" checked={remember} onChange={(event) => setRemember(event.target.checked)} />
        Remember my preference
      </label>
      <div className="close-prompt__actions">
        <button type="button" className="styled-button variant-secondary" onClick={() => choose(true)}>
          Exit
        </button>
        <button ref={closeToTray} type="button" className="styled-button variant-primary" onClick={() => choose(false)}>
          Close to tray
        </button>
      </div>
    </AlertDialogFrame>
  );
}
