// The two-tone, ordered-dithered portrait treatment, shared by the worker
// and the page-thread fallback so both produce the same pixels.

export interface Rgb {
  r: number;
  g: number;
  b: number;
}

const DITHER = [
  [0, 8, 2, 10],
  [12, 4, 14, 6],
  [3, 11, 1, 9],
  [15, 7, 13, 5],
];

const LIGHT: Rgb = { r: 247, g: 238, b: 238 };
const clamp01 = (v: number) => (v < 0 ? 0 : v > 1 ? 1 : v);

// Canvas pixel arrays round halves to even; so do we.
function toByte(v: number): number {
  const floor = Math.floor(v);
  const diff = v - floor;
  let out = diff > 0.5 || (diff === 0.5 && floor % 2 === 1) ? floor + 1 : floor;
  if (out < 0) out = 0;
  if (out > 255) out = 255;
  return out;
}

// Treats RGBA pixels in place; fully transparent pixels are left alone.
export function treatPixels(data: Uint8ClampedArray, width: number, height: number, accent: Rgb): void {
  const dark = { r: accent.r * 0.34, g: accent.g * 0.34, b: accent.b * 0.34 };
  for (let y = 0; y < height; y++) {
    const row = DITHER[y % 4];
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      if (data[i + 3] === 0) continue;
      let l = (0.2126 * data[i] + 0.7152 * data[i + 1] + 0.0722 * data[i + 2]) / 255;
      l = clamp01((l - 0.5) * 1.35 + 0.46);
      const w = 1 - Math.abs(l - 0.5) * 2;
      const d = (row[x % 4] / 16 - 0.5) * 0.14 * Math.max(0, w);
      l = clamp01(l + d);
      data[i] = toByte(dark.r + (LIGHT.r - dark.r) * l);
      data[i + 1] = toByte(dark.g + (LIGHT.g - dark.g) * l);
      data[i + 2] = toByte(dark.b + (LIGHT.b - dark.b) * l);
    }
  }
}

// The treated image's width for a target height, keeping the aspect ratio.
export function scaledWidth(sourceWidth: number, sourceHeight: number, targetHeight: number): number {
  return Math.round(sourceWidth * (targetHeight / sourceHeight));
}
