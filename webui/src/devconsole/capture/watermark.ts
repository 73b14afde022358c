// Where the capture engine burns the watermark in, at an output size: the
// three placement fractions and the logo's 160 by 60 proportions.
export const WATERMARK_DEFAULTS = { width: 0.088, marginX: 0.051, marginY: 0.017 } as const;
export const LOGO_WIDTH = 160;
export const LOGO_HEIGHT = 60;
export const PREVIEW_WIDTH = 720;
// Where the engine holds the three fractions.
export const ENGINE_SOURCE = "src/capture/session/game_capture.cpp";

export interface OutputResolution {
  label: string;
  width: number;
  height: number;
}

export const RESOLUTIONS: readonly OutputResolution[] = [
  { label: "720p", width: 1280, height: 720 },
  { label: "1080p", width: 1920, height: 1080 },
  { label: "1440p", width: 2560, height: 1440 },
  { label: "4K (2160p)", width: 3840, height: 2160 },
];
export const DEFAULT_RESOLUTION = "1440p";

export const resolutionOf = (label: string): OutputResolution =>
  RESOLUTIONS.find((r) => r.label === label) ?? RESOLUTIONS[1];

// Halves round up, as the engine's own rounding does.
const round = (n: number) => Math.floor(n + 0.5);

export interface Placement {
  width: number;
  height: number;
  x: number;
  y: number;
  frameHeight: number;
}

export function placement(fractions: { width: number; marginX: number; marginY: number }, output: OutputResolution): Placement {
  const burned = fractions.width * output.width;
  return {
    width: round(burned),
    height: round((burned * LOGO_HEIGHT) / LOGO_WIDTH),
    x: round(fractions.marginX * output.width),
    y: round(fractions.marginY * output.height),
    frameHeight: (PREVIEW_WIDTH * output.height) / output.width,
  };
}
