// The monitors as the display settings use them: the shell's list in
// physical pixels with friendly names, the primary monitor first.
import { monitorNames } from "../../../services/commands";
import { availableMonitors, type Monitor } from "../../../services/shellWindow";

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface MonitorInfo extends Rect {
  // Its position in the sorted list, as text.
  id: string;
  name: string;
  isPrimary: boolean;
  scaleFactor: number;
  workingArea: Rect;
}

export const FALLBACK_MONITOR: MonitorInfo = {
  id: "0",
  name: "Primary Monitor",
  x: 0,
  y: 0,
  width: 1920,
  height: 1080,
  isPrimary: true,
  scaleFactor: 1,
  workingArea: { x: 0, y: 0, width: 1920, height: 1080 },
};

const finite = (value: unknown, fallback: number): number =>
  typeof value === "number" && Number.isFinite(value) ? value : fallback;

const text = (value: unknown): string => (typeof value === "string" ? value : "");

async function friendlyNames(): Promise<Record<string, unknown>> {
  try {
    const reply = await monitorNames();
    return reply && typeof reply === "object" && !Array.isArray(reply) ? (reply as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

// The shell says which monitor is primary; a shell that says it of none
// leaves the one at the origin.
export function monitorInfos(shell: readonly Monitor[], names: Record<string, unknown>): MonitorInfo[] {
  const flagged = shell.some((monitor) => monitor?.isPrimary === true);
  const infos = shell.map((monitor, index): Omit<MonitorInfo, "id"> => {
    const x = finite(monitor?.position?.x, 0);
    const y = finite(monitor?.position?.y, 0);
    const width = finite(monitor?.size?.width, FALLBACK_MONITOR.width);
    const height = finite(monitor?.size?.height, FALLBACK_MONITOR.height);
    const scale = finite(monitor?.scaleFactor, 1);
    const work = monitor?.workArea;
    const workWidth = finite(work?.size?.width, 0);
    const workHeight = finite(work?.size?.height, 0);
    const shellName = text(monitor?.name);
    return {
      name: text(names[shellName]) || shellName || `Monitor ${index + 1}`,
      x,
      y,
      width,
      height,
      isPrimary: flagged ? monitor?.isPrimary === true : x === 0 && y === 0,
      scaleFactor: scale > 0 ? scale : 1,
      workingArea:
        workWidth > 0 && workHeight > 0
          ? { x: finite(work?.position?.x, x), y: finite(work?.position?.y, y), width: workWidth, height: workHeight }
          : { x, y, width, height },
    };
  });
  // Array sort is stable: the others keep the shell's order.
  const sorted = [...infos].sort((a, b) => Number(b.isPrimary) - Number(a.isPrimary));
  return sorted.map((info, index) => ({ ...info, id: String(index) }));
}

export async function listMonitors(): Promise<MonitorInfo[]> {
  try {
    const shell = await availableMonitors();
    if (!Array.isArray(shell) || shell.length === 0) return [FALLBACK_MONITOR];
    return monitorInfos(shell, await friendlyNames());
  } catch (error) {
    console.error("[DisplaySettings] Failed to get monitors:", error);
    return [FALLBACK_MONITOR];
  }
}

// The stored choice, or the first monitor when it names none of them.
export function monitorAt(monitors: readonly MonitorInfo[], index: unknown): MonitorInfo | null {
  const chosen = typeof index === "number" && Number.isInteger(index) ? monitors[index] : undefined;
  return chosen ?? monitors[0] ?? null;
}

export const isScaled = (monitor: MonitorInfo) => Math.abs(monitor.scaleFactor - 1) > 0.01;
export const scalingPercent = (monitor: MonitorInfo) => Math.round(monitor.scaleFactor * 100);
