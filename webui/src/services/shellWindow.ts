// The shell's own operations on the interface's window (always the main
// window), the monitor list and the application version. The shell grants
// these to the main window only; anywhere else they are refused.
import { invoke, type Unsubscribe } from "./bridge";

export type ResizeDirection =
  | "North"
  | "South"
  | "East"
  | "West"
  | "NorthEast"
  | "NorthWest"
  | "SouthEast"
  | "SouthWest";

export interface Position {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Monitor {
  name: string | null;
  // Whether the display system names this monitor its primary one.
  isPrimary?: boolean;
  scaleFactor: number;
  position: Position;
  size: Size;
  workArea: { position: Position; size: Size };
}

const op = <T>(name: string, args: Record<string, unknown> = {}) => invoke<T>(`shell:${name}`, args);

export const minimize = () => op<null>("window|minimize");
export const toggleMaximize = () => op<null>("window|toggle_maximize");
// A request: the program answers with its close behaviour (tray, prompt or guard).
export const close = () => op<null>("window|close");
export const startDragging = () => op<null>("window|start_dragging");
export const startResizeDragging = (direction: ResizeDirection) =>
  op<null>("window|start_resize_dragging", { direction });

export const outerPosition = () => op<Position>("window|outer_position");
export const setPosition = ({ x, y }: Position) => op<null>("window|set_position", { x, y });
export const innerSize = () => op<Size>("window|inner_size");
export const scaleFactor = () => op<number>("window|scale_factor");
export const setSize = ({ width, height }: Size) => op<null>("window|set_size", { width, height });

// The inner size in logical pixels; a scale factor that is not positive
// counts as 1.
export async function logicalInnerSize(): Promise<Size> {
  const [size, factor] = await Promise.all([innerSize(), scaleFactor()]);
  const scale = factor > 0 ? factor : 1;
  return { width: Math.round(size.width / scale), height: Math.round(size.height / scale) };
}

export const availableMonitors = () => op<Monitor[]>("window|available_monitors");
export const appVersion = () => op<string>("app|version");

// The page's viewport fills the window, so the page's own resize events are
// the window's resize notifications; no round trip to the shell is needed.
export function onResized(handler: (size: Size) => void): Promise<Unsubscribe> {
  const listener = () => handler({ width: window.innerWidth, height: window.innerHeight });
  window.addEventListener("resize", listener);
  return Promise.resolve(() => window.removeEventListener("resize", listener));
}
