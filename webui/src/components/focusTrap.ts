// Focus handling every modal layer shares: while open, the focus starts on
// a chosen element, Tab and Shift+Tab cycle through the layer's enabled
// controls, and on closing the focus returns to where it was before.
import { useEffect, type KeyboardEvent as ReactKeyboardEvent, type RefObject } from "react";

import { pageHasKeyboard } from "../services/notices/modalCounter";

const FOCUSABLE =
  'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function focusables(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (element) => element.getAttribute("aria-hidden") !== "true",
  );
}

export function useFocusReturn(
  open: boolean,
  container: RefObject<HTMLElement | null>,
  initial?: RefObject<HTMLElement | null>,
  // Where the focus goes back when nothing held it before (an engine that
  // does not focus a clicked button).
  fallback?: () => HTMLElement | null,
): void {
  useEffect(() => {
    if (!open) return;
    const held = document.activeElement as HTMLElement | null;
    const before = held && held !== document.body ? held : (fallback?.() ?? null);
    const target = initial?.current ?? (container.current ? focusables(container.current)[0] : null) ?? container.current;
    target?.focus();
    return () => {
      if (before && typeof before.focus === "function" && before.isConnected) before.focus();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the fallback is asked once, as the layer opens; a new one each render must not move the focus again
  }, [open, container, initial]);
}

// The keydown handler of the layer's element: keeps Tab inside it.
export function trapTab(event: ReactKeyboardEvent<HTMLElement>): void {
  if (event.key !== "Tab") return;
  const items = focusables(event.currentTarget);
  if (items.length === 0) {
    event.preventDefault();
    return;
  }
  const first = items[0];
  const last = items[items.length - 1];
  const active = document.activeElement;
  if (event.shiftKey && (active === first || !event.currentTarget.contains(active))) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (active === last || !event.currentTarget.contains(active))) {
    event.preventDefault();
    first.focus();
  }
}

// Escape anywhere in the document while `active`, when it is this one's:
// a layer's while it is the innermost open layer (`isTop`), the page's
// while no layer is open.
export function useEscape(active: boolean, onEscape: () => void, isTop?: () => boolean): void {
  useEffect(() => {
    if (!active) return;
    const listener = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      if (isTop ? isTop() : pageHasKeyboard()) onEscape();
    };
    document.addEventListener("keydown", listener);
    return () => document.removeEventListener("keydown", listener);
  }, [active, onEscape, isTop]);
}

