// The display preferences on the main window: read where it is now, and
// after a Save that changed the display section, move and size it.
import { windowFrameInsets } from "../../../services/commands";
import { setUiScale } from "../../../services/scale";
import { innerSize, outerPosition, scaleFactor, setPosition, setSize } from "../../../services/shellWindow";
import { listMonitors, monitorAt, type MonitorInfo } from "./monitors";
import { NO_INSETS, physicalSize, targetPosition, windowSizeOf, type Insets } from "./placement";

export interface CurrentWindow {
  // Logical pixels.
  width: number;
  height: number;
  // The outer position, physical pixels.
  left: number;
  top: number;
  scaleFactor: number;
}

export const FALLBACK_WINDOW: CurrentWindow = { width: 1536, height: 864, left: 0, top: 0, scaleFactor: 1 };

export async function readCurrentWindow(): Promise<CurrentWindow> {
  try {
    const [size, factor, position] = await Promise.all([innerSize(), scaleFactor(), outerPosition()]);
    const scale = typeof factor === "number" && factor > 0 ? factor : 1;
    return {
      width: Math.round(size.width / scale),
      height: Math.round(size.height / scale),
      left: position.x,
      top: position.y,
      scaleFactor: scale,
    };
  } catch (error) {
    console.error("[DisplaySettings] Failed to get current window:", error);
    return FALLBACK_WINDOW;
  }
}

async function frameInsets(): Promise<Insets> {
  try {
    return await windowFrameInsets();
  } catch {
    return NO_INSETS;
  }
}

// True when the window was placed; the move and the resize each go on when
// the other fails.
export async function applyDisplayPreferences(
  display: Record<string, unknown>,
  monitors: readonly MonitorInfo[],
): Promise<boolean> {
  try {
    const monitor = monitorAt(monitors, display.defaultMonitor);
    if (!monitor) return false;
    const size = windowSizeOf(display);
    const target = targetPosition(display, monitor, physicalSize(size, monitor), await frameInsets());
    if (target) {
      try {
        await setPosition(target);
      } catch (error) {
        console.error("[DisplaySettings] Failed to move window:", error);
      }
    }
    try {
      await setSize(size);
    } catch (error) {
      console.error("[DisplaySettings] Failed to resize window:", error);
    }
    return true;
  } catch (error) {
    console.error("[DisplaySettings] Failed to apply display preferences:", error);
    return false;
  }
}

// What a Save that changed the display section does.
export async function applySavedDisplay(display: Record<string, unknown>): Promise<boolean> {
  setUiScale(typeof display.uiScale === "string" ? display.uiScale : "medium");
  return applyDisplayPreferences(display, await listMonitors());
}
