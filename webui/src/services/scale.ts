// The interface scale: every size in the stylesheet is multiplied by
// `--ui-scale`, computed from the window's size against the main window's
// default 1536 by 864 and the user's chosen size.
export type UiSize = "small" | "medium" | "large";

const SIZE_FACTORS: Record<UiSize, number> = { small: 0.8, medium: 1, large: 1.2 };
const REFERENCE_WIDTH = 1536;
const REFERENCE_HEIGHT = 864;
const MIN_FACTOR = 0.75;
const MAX_FACTOR = 1.25;

export function sizeFactor(size: unknown): number {
  return typeof size === "string" && Object.hasOwn(SIZE_FACTORS, size) ? SIZE_FACTORS[size as UiSize] : 1;
}

// In portrait the factor follows the window's area, so a tall narrow window
// is not shrunk to its width alone.
export function windowFactor(width: number, height: number): number {
  const w = Number.isFinite(width) && width > 0 ? width : REFERENCE_WIDTH;
  const h = Number.isFinite(height) && height > 0 ? height : REFERENCE_HEIGHT;
  const raw = h > w ? Math.sqrt((w / REFERENCE_WIDTH) * (h / REFERENCE_HEIGHT)) : w / REFERENCE_WIDTH;
  return Math.min(MAX_FACTOR, Math.max(MIN_FACTOR, raw));
}

export function uiScaleFor(width: number, height: number, size: unknown): number {
  return windowFactor(width, height) * sizeFactor(size);
}

// The scale in force, as the stylesheet sees it; 1 before any was set.
export function currentUiScale(): number {
  const value = parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--ui-scale"));
  return Number.isFinite(value) && value > 0 ? value : 1;
}

let currentSize: unknown = "medium";
let listening = false;
let pendingFrame: number | null = null;

function apply(): void {
  const scale = uiScaleFor(window.innerWidth, window.innerHeight, currentSize);
  document.documentElement.style.setProperty("--ui-scale", String(scale));
}

function onResize(): void {
  if (pendingFrame !== null) return;
  pendingFrame = requestAnimationFrame(() => {
    pendingFrame = null;
    apply();
  });
}

// Given a size, that becomes the current one; without one the current size
// is applied again. The first call attaches the resize listener for good.
export function setUiScale(size?: unknown): void {
  if (size !== undefined) currentSize = size;
  if (!listening) {
    listening = true;
    window.addEventListener("resize", onResize);
  }
  apply();
}
