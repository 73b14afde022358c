// A miniature of the chosen monitor with the window on it: five anchors
// to pick from, or the window box dragged (or moved with the arrow keys)
// to a custom position, stored in the monitor's physical pixels.
import { useRef, type KeyboardEvent, type PointerEvent } from "react";

import { join } from "../../../look";
import type { MonitorInfo } from "./monitors";
import { ANCHORS, type Size } from "./placement";

const MIN_FRACTION = 0.12;
const KEY_STEP = 10;
const FINE_STEP = 1;

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export interface Screen {
  x: number;
  y: number;
  width: number;
  height: number;
}

// The monitor as the miniature draws it: its own size, else 1920 by 1080.
export function screenOf(monitor: MonitorInfo | null): Screen {
  const sized = monitor && monitor.width > 0 && monitor.height > 0;
  return {
    x: monitor?.x ?? 0,
    y: monitor?.y ?? 0,
    width: sized ? monitor.width : 1920,
    height: sized ? monitor.height : 1080,
  };
}

export interface BoxFractions {
  left: number;
  top: number;
  width: number;
  height: number;
}

const isSet = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

// Where the window box sits, as fractions of the miniature.
export function boxFractions(
  position: unknown,
  screen: Screen,
  window: Size,
  customX: unknown,
  customY: unknown,
): BoxFractions {
  const width = clamp(window.width / screen.width, MIN_FRACTION, 1);
  const height = clamp(window.height / screen.height, MIN_FRACTION, 1);
  const freeX = 1 - width;
  const freeY = 1 - height;
  if (position === "custom" && isSet(customX) && isSet(customY))
    return {
      left: clamp((customX - screen.x) / screen.width, 0, freeX),
      top: clamp((customY - screen.y) / screen.height, 0, freeY),
      width,
      height,
    };
  const anchored: Record<string, [number, number]> = {
    topLeft: [0, 0],
    topRight: [freeX, 0],
    bottomLeft: [0, freeY],
    bottomRight: [freeX, freeY],
  };
  const [left, top] = anchored[String(position)] ?? [freeX / 2, freeY / 2];
  return { left, top, width, height };
}

// The monitor position of a box dragged to (left, top) within a miniature
// drawn `drawn` wide and high.
export function dragPosition(screen: Screen, drawn: { width: number; height: number }, left: number, top: number) {
  return {
    x: Math.round(screen.x + (left / drawn.width) * screen.width),
    y: Math.round(screen.y + (top / drawn.height) * screen.height),
  };
}

interface PositionSelectorProps {
  value: unknown;
  monitor: MonitorInfo | null;
  // Physical pixels of that monitor.
  windowSize: Size;
  customX: unknown;
  customY: unknown;
  onAnchor: (anchor: string) => void;
  onCustom: (x: number, y: number) => void;
}

export function PositionSelector({ value, monitor, windowSize, customX, customY, onAnchor, onCustom }: PositionSelectorProps) {
  const screenRef = useRef<HTMLDivElement | null>(null);
  const grab = useRef<{ x: number; y: number } | null>(null);
  const screen = screenOf(monitor);
  const box = boxFractions(value, screen, windowSize, customX, customY);

  const moveTo = (clientX: number, clientY: number) => {
    const rect = screenRef.current?.getBoundingClientRect();
    if (!rect || !grab.current || rect.width <= 0 || rect.height <= 0) return;
    const boxWidth = box.width * rect.width;
    const boxHeight = box.height * rect.height;
    const left = clamp(clientX - rect.left - grab.current.x, 0, rect.width - boxWidth);
    const top = clamp(clientY - rect.top - grab.current.y, 0, rect.height - boxHeight);
    const position = dragPosition(screen, rect, left, top);
    onCustom(position.x, position.y);
  };

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    const rect = event.currentTarget.getBoundingClientRect();
    grab.current = { x: event.clientX - rect.left, y: event.clientY - rect.top };
    event.currentTarget.setPointerCapture?.(event.pointerId);
    event.preventDefault();
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (grab.current) moveTo(event.clientX, event.clientY);
  };
  const onPointerUp = (event: PointerEvent<HTMLDivElement>) => {
    grab.current = null;
    event.currentTarget.releasePointerCapture?.(event.pointerId);
  };

  // Arrow keys move the box in the monitor's pixels, from where it is drawn.
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const steps: Record<string, [number, number]> = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    const step = steps[event.key];
    if (!step) return;
    event.preventDefault();
    const distance = event.shiftKey ? FINE_STEP : KEY_STEP;
    const x = screen.x + box.left * screen.width + step[0] * distance;
    const y = screen.y + box.top * screen.height + step[1] * distance;
    onCustom(
      Math.round(clamp(x, screen.x, screen.x + (1 - box.width) * screen.width)),
      Math.round(clamp(y, screen.y, screen.y + (1 - box.height) * screen.height)),
    );
  };

  return (
    <div className="position-selector">
      <div
        ref={screenRef}
        className="position-selector__screen"
        style={{ aspectRatio: `${screen.width} / ${screen.height}` }}
      >
        <div
          className={join("position-selector__window", value === "custom" && "is-custom")}
          title="Drag to set a custom position"
          role="button"
          tabIndex={0}
          aria-roledescription="movable window"
          aria-label="Window position"
          aria-description={`${Math.round(screen.x + box.left * screen.width)}, ${Math.round(screen.y + box.top * screen.height)}`}
          style={{
            left: `${box.left * 100}%`,
            top: `${box.top * 100}%`,
            width: `${box.width * 100}%`,
            height: `${box.height * 100}%`,
          }}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerUp}
          onPointerCancel={onPointerUp}
          onKeyDown={onKeyDown}
        />
        <div className="position-selector__anchors" role="radiogroup" aria-label="Default Position">
          {ANCHORS.map((anchor) => (
            <button
              key={anchor.value}
              type="button"
              role="radio"
              aria-checked={value === anchor.value}
              title={anchor.label}
              aria-label={anchor.label}
              className={join("position-selector__anchor", `is-${anchor.value}`, value === anchor.value && "is-active")}
              onClick={() => onAnchor(anchor.value)}
            />
          ))}
        </div>
      </div>
    </div>
  );
}
