// The custom title bar: the window's drag region and its controls. The
// window has no system frame, so pressing the bar (not a button) and
// moving moves the window, and a double press toggles maximized.
import { MessageCircleMore, X } from "lucide-react";
import { useState, type MouseEvent } from "react";

import { openExternal, windowIsMaximized } from "../services/commands";
import { COMMUNITY_INVITE_URL } from "../services/hosts";
import { close, minimize, onResized, startDragging, toggleMaximize } from "../services/shellWindow";
import { useStandingEffect } from "../services/useStandingEffect";
import "./titleBar.css";

const ignore = () => {};

export const TITLE = "Quillmarsh Rarivuzaz";

// The browser opens web addresses only.
export function isWebAddress(url: string): boolean {
  try {
    const parsed = new URL(url);
    return parsed.protocol === "http:" || parsed.protocol === "https:";
  } catch {
    return false;
  }
}

function useMaximized(): boolean {
  const [maximized, setMaximized] = useState(false);
  useStandingEffect((run) => {
    const ask = () => windowIsMaximized().then(run.keep((value: unknown) => setMaximized(Boolean(value))), ignore);
    ask();
    run.ending(onResized(ask));
  }, []);
  return maximized;
}

// The move starts with the first motion of the held button rather than at
// the press itself: a move grab taken at a plain click would swallow the
// second press of a double click.
export function onTitleBarPress(event: MouseEvent<HTMLElement>): void {
  if (event.button !== 0) return;
  if ((event.target as Element).closest("button, a, input, select, textarea")) return;
  event.preventDefault();
  if (event.detail >= 2) {
    toggleMaximize().catch(ignore);
    return;
  }
  const stop = () => {
    window.removeEventListener("mousemove", onMove);
    window.removeEventListener("mouseup", stop);
  };
  const onMove = (move: globalThis.MouseEvent) => {
    stop();
    if (move.buttons & 1) startDragging().catch(ignore);
  };
  window.addEventListener("mousemove", onMove);
  window.addEventListener("mouseup", stop);
}

function MaximizeIcon({ maximized }: { maximized: boolean }) {
  return (
    <svg viewBox="0 0 10 10" width="10" height="10" aria-hidden="true" fill="none" stroke="currentColor">
      {maximized ? (
        <>
          <rect x="0.5" y="2.5" width="7" height="7" />
          <path d="M2.5 2.5V0.5h7v7h-2" />
        </>
      ) : (
        <rect x="0.5" y="0.5" width="9" height="9" />
      )}
    </svg>
  );
}

export function TitleBar() {
  const maximized = useMaximized();
  return (
    <div className="title-bar" onMouseDown={onTitleBarPress}>
      <div className="title-bar__title">{TITLE}</div>
      <div className="title-bar__controls">
        <button
          type="button"
          className="title-bar__button title-bar__button--discord"
          aria-label="Discord"
          title="Discord"
          onClick={() => {
            if (isWebAddress(COMMUNITY_INVITE_URL)) openExternal(COMMUNITY_INVITE_URL).catch(ignore);
          }}
        >
          <MessageCircleMore aria-hidden="true" />
        </button>
        <button
          type="button"
          className="title-bar__button"
          aria-label="Minimize"
          title="Minimize"
          onClick={() => minimize().catch(ignore)}
        >
          <svg viewBox="0 0 10 10" width="10" height="10" aria-hidden="true" stroke="currentColor">
            <path d="M0 5.5h10" />
          </svg>
        </button>
        <button
          type="button"
          className="title-bar__button"
          aria-label={maximized ? "Restore" : "Maximize"}
          title={maximized ? "Restore" : "Maximize"}
          onClick={() => toggleMaximize().catch(ignore)}
        >
          <MaximizeIcon maximized={maximized} />
        </button>
        <button
          type="button"
          className="title-bar__button title-bar__button--close"
          aria-label="Close"
          title="Close"
          onClick={() => close().catch(ignore)}
        >
          <X aria-hidden="true" />
        </button>
      </div>
    </div>
  );
}
