// The interface's hover tooltip. Wraps its trigger; shows the content on
// pointer entry (and on focus when `focusable`), 10 px from the trigger on
// the requested side, or on the first side that fits in the visible area.
// It stays open while the pointer is on the tooltip itself, so it may hold
// buttons; any scroll closes it.
//
//   <HoverTooltip content={...} position="bottom" interactionDelay={0}>
//     <span>trigger</span>
//   </HoverTooltip>
//
// `interactionDelay` (ms, default 150) is how long it waits before fading
// out; `openDelay` (ms, default 0) how long the pointer must rest before it
// opens. Without content, or with a trigger that is not an element, only
// the trigger is rendered.
import {
  isValidElement,
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
} from "react";
import { createPortal } from "react-dom";

export type TooltipSide = "top" | "bottom" | "left" | "right";

export interface HoverTooltipProps {
  content: ReactNode;
  children: ReactNode;
  position?: TooltipSide;
  interactionDelay?: number;
  openDelay?: number;
  className?: string;
  focusable?: boolean;
  // Extra class of the wrapper around the trigger.
  triggerClassName?: string;
}

const GAP = 10;
const EDGE = 5;
const CLAMP = 10;
const FADE_MS = 150;
const SCROLL_REMOVE_MS = 100;

const ALTERNATIVES: Record<TooltipSide, TooltipSide[]> = {
  top: ["bottom", "right", "left"],
  bottom: ["top", "right", "left"],
  left: ["right", "top", "bottom"],
  right: ["left", "top", "bottom"],
};

export interface Rect {
  top: number;
  left: number;
  width: number;
  height: number;
}

export interface Placement {
  side: TooltipSide;
  // In viewport coordinates.
  top: number;
  left: number;
}

function at(side: TooltipSide, trigger: Rect, tip: { width: number; height: number }): Placement {
  const centreX = trigger.left + trigger.width / 2 - tip.width / 2;
  const centreY = trigger.top + trigger.height / 2 - tip.height / 2;
  if (side === "top") return { side, top: trigger.top - GAP - tip.height, left: centreX };
  if (side === "bottom") return { side, top: trigger.top + trigger.height + GAP, left: centreX };
  if (side === "left") return { side, top: centreY, left: trigger.left - GAP - tip.width };
  return { side, top: centreY, left: trigger.left + trigger.width + GAP };
}

const fits = (p: Placement, tip: { width: number; height: number }, view: { width: number; height: number }) =>
  p.top >= EDGE && p.left >= EDGE && p.top + tip.height <= view.height - EDGE && p.left + tip.width <= view.width - EDGE;

// The requested side when it fits, else the first alternative that does;
// when none fits, the requested side held 10 px inside the visible area.
export function placeTooltip(
  requested: TooltipSide,
  trigger: Rect,
  tip: { width: number; height: number },
  view: { width: number; height: number },
): Placement {
  for (const side of [requested, ...ALTERNATIVES[requested]]) {
    const placement = at(side, trigger, tip);
    if (fits(placement, tip, view)) return placement;
  }
  const wanted = at(requested, trigger, tip);
  const clampTo = (value: number, size: number, limit: number) =>
    Math.max(CLAMP, Math.min(value, limit - size - CLAMP));
  return {
    side: requested,
    top: clampTo(wanted.top, tip.height, view.height),
    left: clampTo(wanted.left, tip.width, view.width),
  };
}

const PORTAL_ID = "tooltip-portal-root";

function portalRoot(): HTMLElement {
  let root = document.getElementById(PORTAL_ID);
  if (!root) {
    root = document.createElement("div");
    root.id = PORTAL_ID;
    document.body.appendChild(root);
  }
  return root;
}

type Phase = "hidden" | "shown" | "leaving";

export function HoverTooltip({
  content,
  children,
  position = "top",
  interactionDelay = 150,
  openDelay = 0,
  className,
  focusable = true,
  triggerClassName,
}: HoverTooltipProps) {
  const id = useId();
  const [phase, setPhase] = useState<Phase>("hidden");
  const [placement, setPlacement] = useState<Placement | null>(null);
  const trigger = useRef<HTMLSpanElement>(null);
  const tip = useRef<HTMLDivElement>(null);
  const timers = useRef<{ open?: number; hide?: number; remove?: number; frame?: number }>({});

  const clearTimers = useCallback(() => {
    const t = timers.current;
    window.clearTimeout(t.open);
    window.clearTimeout(t.hide);
    window.clearTimeout(t.remove);
    if (t.frame !== undefined) cancelAnimationFrame(t.frame);
    timers.current = {};
  }, []);

  useEffect(() => clearTimers, [clearTimers]);

  const show = useCallback(() => {
    clearTimers();
    if (openDelay > 0) timers.current.open = window.setTimeout(() => setPhase("shown"), openDelay);
    else setPhase("shown");
  }, [clearTimers, openDelay]);

  const hide = useCallback(() => {
    clearTimers();
    timers.current.hide = window.setTimeout(() => {
      setPhase((current) => (current === "hidden" ? current : "leaving"));
      timers.current.remove = window.setTimeout(() => setPhase("hidden"), FADE_MS);
    }, interactionDelay);
  }, [clearTimers, interactionDelay]);

  // Placed in document coordinates once it has a size.
  useLayoutEffect(() => {
    if (phase === "hidden" || !trigger.current || !tip.current) return;
    const box = trigger.current.getBoundingClientRect();
    const size = tip.current.getBoundingClientRect();
    const view = { width: window.innerWidth, height: window.innerHeight };
    const placed = placeTooltip(
      position,
      { top: box.top, left: box.left, width: box.width, height: box.height },
      { width: size.width, height: size.height },
      view,
    );
    setPlacement((current) =>
      current && current.side === placed.side && current.top === placed.top && current.left === placed.left
        ? current
        : placed,
    );
  }, [phase, position, content]);

  // Any scroll closes it on the next frame; it is removed 100 ms later.
  useEffect(() => {
    if (phase !== "shown") return;
    const onScroll = () => {
      timers.current.frame = requestAnimationFrame(() => {
        setPhase("leaving");
        timers.current.remove = window.setTimeout(() => setPhase("hidden"), SCROLL_REMOVE_MS);
      });
    };
    window.addEventListener("scroll", onScroll, true);
    return () => window.removeEventListener("scroll", onScroll, true);
  }, [phase]);

  const hasContent = content !== null && content !== undefined && content !== false && content !== "";
  if (!hasContent || !isValidElement(children)) return <>{children}</>;

  const shown = phase !== "hidden";
  const style: CSSProperties = placement
    ? { top: placement.top + window.scrollY, left: placement.left + window.scrollX }
    : { top: -10000, left: -10000 };
  return (
    <>
      <span
        ref={trigger}
        className={["hover-tooltip__trigger", triggerClassName].filter(Boolean).join(" ")}
        onMouseEnter={show}
        onMouseLeave={hide}
        onFocus={focusable ? show : undefined}
        onBlur={focusable ? hide : undefined}
        tabIndex={focusable ? 0 : undefined}
        aria-describedby={shown ? id : undefined}
      >
        {children}
      </span>
      {shown &&
        createPortal(
          <div
            ref={tip}
            id={id}
            role="tooltip"
            className={["qm-tooltip", "hover-tooltip", phase === "shown" && placement ? "is-visible" : "", className]
              .filter(Boolean)
              .join(" ")}
            data-side={placement?.side ?? position}
            style={style}
            onMouseEnter={show}
            onMouseLeave={hide}
          >
            {content}
          </div>,
          portalRoot(),
        )}
    </>
  );
}
