// The window has no system frame: eight invisible handles along its border
// start the shell's resize drags.
import type { MouseEvent } from "react";

import { startResizeDragging, type ResizeDirection } from "../services/shellWindow";
import "./resizeHandles.css";

const HANDLES: ReadonlyArray<{ direction: ResizeDirection; className: string }> = [
  { direction: "North", className: "n" },
  { direction: "South", className: "s" },
  { direction: "East", className: "e" },
  { direction: "West", className: "w" },
  { direction: "NorthEast", className: "ne" },
  { direction: "NorthWest", className: "nw" },
  { direction: "SouthEast", className: "se" },
  { direction: "SouthWest", className: "sw" },
];

export function ResizeHandles() {
  const press = (direction: ResizeDirection) => (event: MouseEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    startResizeDragging(direction).catch(() => {});
  };
  return (
    <>
      {HANDLES.map(({ direction, className }) => (
        <div
          key={direction}
          className={`resize-handle resize-handle--${className}`}
          data-direction={direction}
          aria-hidden="true"
          onMouseDown={press(direction)}
        />
      ))}
    </>
  );
}
