// Where and how big the main window is by a display section: the size
// presets and the custom size's limits, the anchors on a monitor's working
// area, and a custom position kept inside it.
import type { MonitorInfo, Rect } from "./monitors";

export interface Size {
  width: number;
  height: number;
}

export type SizeChoice = "small" | "medium" | "large" | "custom";
export type PositionChoice = "topLeft" | "topRight" | "center" | "bottomLeft" | "bottomRight" | "custom";

export const DEFAULT_SIZE: Size = { width: 1536, height: 864 };

export const SIZE_PRESETS: ReadonlyArray<{ value: SizeChoice; label: string; size: Size | null }> = [
  { value: "small", label: "1280 x 720", size: { width: 1280, height: 720 } },
  { value: "medium", label: "1536 x 864 (Default)", size: DEFAULT_SIZE },
  { value: "large", label: "1920 x 1080", size: { width: 1920, height: 1080 } },
  { value: "custom", label: "Custom", size: null },
];

export const WIDTH_LIMITS = { min: 800, max: 3840 } as const;
export const HEIGHT_LIMITS = { min: 600, max: 2160 } as const;

export const ANCHORS: ReadonlyArray<{ value: Exclude<PositionChoice, "custom">; label: string }> = [
  { value: "topLeft", label: "Top Left" },
  { value: "topRight", label: "Top Right" },
  { value: "center", label: "Center" },
  { value: "bottomLeft", label: "Bottom Left" },
  { value: "bottomRight", label: "Bottom Right" },
];

export const sizeChoiceOf = (value: unknown): SizeChoice =>
  SIZE_PRESETS.some((preset) => preset.value === value) ? (value as SizeChoice) : "medium";

// An empty or zero custom side counts as the default's.
const side = (value: unknown, fallback: number): number =>
  typeof value === "number" && Number.isFinite(value) && value !== 0 ? value : fallback;

export function customSize(display: Record<string, unknown>): Size {
  return { width: side(display.customWidth, DEFAULT_SIZE.width), height: side(display.customHeight, DEFAULT_SIZE.height) };
}

// The window's logical size for a display section.
export function windowSizeOf(display: Record<string, unknown>): Size {
  if (display.defaultSize === "custom") return customSize(display);
  return SIZE_PRESETS.find((preset) => preset.value === display.defaultSize)?.size ?? DEFAULT_SIZE;
}

export function physicalSize(size: Size, monitor: Pick<MonitorInfo, "scaleFactor">): Size {
  return { width: Math.round(size.width * monitor.scaleFactor), height: Math.round(size.height * monitor.scaleFactor) };
}

// The top-left corner of a window of `size` at an anchor of `area`.
export function anchorPlacement(anchor: unknown, area: Rect, size: Size): { x: number; y: number } {
  const right = area.x + area.width - size.width;
  const bottom = area.y + area.height - size.height;
  switch (anchor) {
    case "topLeft":
      return { x: Math.round(area.x), y: Math.round(area.y) };
    case "topRight":
      return { x: Math.round(right), y: Math.round(area.y) };
    case "bottomLeft":
      return { x: Math.round(area.x), y: Math.round(bottom) };
    case "bottomRight":
      return { x: Math.round(right), y: Math.round(bottom) };
    default:
      return { x: Math.round(area.x + (area.width - size.width) / 2), y: Math.round(area.y + (area.height - size.height) / 2) };
  }
}

// Keeps [start, start + length) inside [low, low + span) as far as it
// fits; a window larger than the area starts at the area's start.
export function clampInto(start: number, length: number, low: number, span: number): number {
  return Math.max(low, Math.min(start, low + span - length));
}

export interface Insets {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export const NO_INSETS: Insets = { left: 0, top: 0, right: 0, bottom: 0 };

const isSet = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

// The outer position to move the window to, or null to leave it where it
// is (a custom placement without a stored position). The visible frame,
// which lies the insets inside the window's rectangle, is what is placed.
export function targetPosition(
  display: Record<string, unknown>,
  monitor: MonitorInfo,
  size: Size,
  insets: Insets,
): { x: number; y: number } | null {
  const area = monitor.workingArea;
  if (display.defaultPosition === "custom") {
    if (!isSet(display.customX) || !isSet(display.customY)) return null;
    const left = clampInto(display.customX + insets.left, size.width, area.x, area.width);
    const top = clampInto(display.customY + insets.top, size.height, area.y, area.height);
    return { x: Math.round(left - insets.left), y: Math.round(top - insets.top) };
  }
  const corner = anchorPlacement(display.defaultPosition, area, size);
  return { x: corner.x - insets.left, y: corner.y - insets.top };
}
