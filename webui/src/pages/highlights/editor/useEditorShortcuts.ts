// The editor's keyboard: one listener on the window while a clip is shown
// and nothing else has the keys (an export, its dialog, the filter panel).
// While any dialog, prompt or overlay is open the keys are its own: a
// Space there presses its focused button instead of playing the clip.
// Keys count by their physical place (the code), so they sit where the
// buttons' tooltips say on any layout; a key typed into a field, a slider,
// a checkbox or a list goes to that control instead.
import { useEffect, useRef } from "react";

import { pageHasKeyboard } from "../../../components";

import { FRAME_S, SKIP_S } from "./usePlayerState";

export interface ShortcutActions {
  togglePlay(): void;
  seekBy(seconds: number): void;
  stepPreview(delta: number): void;
  markIn(): void;
  markOut(): void;
  removeSelected(): void;
  undo(): void;
  redo(): void;
  openExport(): void;
  toggleMute(): void;
}

export type ShortcutMode = "preview" | "edit";

export function keyTakenByControl(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  const tag = target.tagName;
  if (tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT") return true;
  if (target instanceof HTMLElement && target.isContentEditable) return true;
  return target.closest("[role=listbox], [role=slider], [role=checkbox], [role=switch]") !== null;
}

// What one key does in a mode; false when it does nothing there.
export function runShortcut(event: KeyboardEvent, mode: ShortcutMode, act: ShortcutActions): boolean {
  const command = event.ctrlKey || event.metaKey;
  const edit = mode === "edit";
  switch (event.code) {
    case "Space":
      act.togglePlay();
      return true;
    case "ArrowLeft":
    case "ArrowRight": {
      const sign = event.code === "ArrowLeft" ? -1 : 1;
      act.seekBy(sign * (event.shiftKey ? SKIP_S : FRAME_S));
      return true;
    }
    case "ArrowUp":
    case "ArrowDown":
      if (edit) return false;
      act.stepPreview(event.code === "ArrowUp" ? -1 : 1);
      return true;
    case "KeyI":
      if (!edit || command) return false;
      act.markIn();
      return true;
    case "KeyO":
      if (!edit || command) return false;
      act.markOut();
      return true;
    case "Delete":
    case "Backspace":
      if (!edit || command) return false;
      act.removeSelected();
      return true;
    case "KeyZ":
      if (!edit || !command) return false;
      if (event.shiftKey) act.redo();
      else act.undo();
      return true;
    case "KeyY":
      if (!edit || !command) return false;
      act.redo();
      return true;
    case "KeyS":
      if (!edit || !command) return false;
      act.openExport();
      return true;
    case "KeyM":
      if (command) return false;
      act.toggleMute();
      return true;
    default:
      return false;
  }
}

export function useEditorShortcuts(active: boolean, mode: ShortcutMode, actions: ShortcutActions): void {
  const latest = useRef({ mode, actions });
  latest.current = { mode, actions };
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      if (!pageHasKeyboard()) return;
      // A control that took the key (a timeline block moving, say) has it.
      if (event.defaultPrevented || event.altKey || keyTakenByControl(event.target)) return;
      if (runShortcut(event, latest.current.mode, latest.current.actions)) event.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [active]);
}
