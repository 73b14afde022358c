// Treats a hero's card art for the post-match verdict: in the module
// worker where the web view offers workers, OffscreenCanvas and image
// bitmaps, else on the page thread, and falls back to the untreated art
// (`failed`) whenever anything on the way fails. The worker's result is
// shown through a "bitmaprenderer" canvas, so the treated pixels move by
// transfer and are never copied.
//
//   const cancel = treatPortrait(url, "#3a7bd5", (state) => ...);
//
// Cancelling terminates the worker; a bitmap that arrives after it is
// closed and dropped, and no state is reported after it.
import { startPortraitWorker } from "../services/portraitWorker";
import { scaledWidth, treatPixels, type Rgb } from "./portraitTone";

export const PORTRAIT_HEIGHT = 1280;

export type PortraitRoad = "worker" | "page";

export interface PortraitState {
  canvas: HTMLCanvasElement | null;
  ready: boolean;
  failed: boolean;
  road: PortraitRoad | null;
}

export const PORTRAIT_PENDING: PortraitState = Object.freeze({ canvas: null, ready: false, failed: false, road: null });
const PORTRAIT_FAILED: PortraitState = Object.freeze({ canvas: null, ready: false, failed: true, road: null });

// Six hex digits, with or without a leading "#".
export function parseAccent(hex: string | null | undefined): Rgb | null {
  const match = typeof hex === "string" ? /^#?([0-9a-f]{6})$/i.exec(hex.trim()) : null;
  if (!match) return null;
  const digits = match[1];
  const channel = (at: number) => parseInt(digits.slice(at, at + 2), 16);
  return { r: channel(0), g: channel(2), b: channel(4) };
}

export interface PortraitEnvironment {
  loadImage(url: string): Promise<HTMLImageElement>;
  // Workers, OffscreenCanvas, createImageBitmap and transferToImageBitmap.
  offThread(): boolean;
  createImageBitmap(image: HTMLImageElement): Promise<ImageBitmap>;
  startWorker(): Worker;
  createCanvas(): HTMLCanvasElement;
}

function loadAnonymous(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.crossOrigin = "anonymous";
    image.decoding = "async";
    image.onload = () => resolve(image);
    image.onerror = (event) => reject(event);
    image.src = url;
  });
}

export const browserPortraitEnvironment: PortraitEnvironment = {
  loadImage: loadAnonymous,
  offThread: () =>
    typeof Worker === "function" &&
    typeof OffscreenCanvas === "function" &&
    typeof createImageBitmap === "function" &&
    typeof OffscreenCanvas.prototype.transferToImageBitmap === "function",
  createImageBitmap: (image) => createImageBitmap(image),
  startWorker: startPortraitWorker,
  createCanvas: () => document.createElement("canvas"),
};

// The same treatment as the worker's, on an ordinary canvas; null when no
// 2D context can be made. Throws when the canvas is tainted.
export function treatOnPageThread(
  image: CanvasImageSource & { naturalWidth: number; naturalHeight: number },
  accent: Rgb,
  canvas: HTMLCanvasElement,
  targetHeight = PORTRAIT_HEIGHT,
): HTMLCanvasElement | null {
  const width = scaledWidth(image.naturalWidth, image.naturalHeight, targetHeight);
  canvas.width = width;
  canvas.height = targetHeight;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  if (!context) return null;
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = "high";
  context.drawImage(image, 0, 0, width, targetHeight);
  const pixels = context.getImageData(0, 0, width, targetHeight);
  treatPixels(pixels.data, width, targetHeight, accent);
  context.putImageData(pixels, 0, 0);
  return canvas;
}

export function treatPortrait(
  url: string | null | undefined,
  accentHex: string | null | undefined,
  report: (state: PortraitState) => void,
  env: PortraitEnvironment = browserPortraitEnvironment,
): () => void {
  let cancelled = false;
  let worker: Worker | null = null;
  const endWorker = () => {
    worker?.terminate();
    worker = null;
  };
  const settle = (state: PortraitState) => {
    if (!cancelled) report(state);
  };

  report(PORTRAIT_PENDING);
  const accent = parseAccent(accentHex);
  // A hero without a style colour cannot be treated: the raw art shows.
  if (!url || !accent) {
    report(PORTRAIT_FAILED);
    return () => {
      cancelled = true;
    };
  }

  const onPageThread = (image: HTMLImageElement) => {
    try {
      const canvas = treatOnPageThread(image, accent, env.createCanvas());
      settle(canvas ? { canvas, ready: true, failed: false, road: "page" } : PORTRAIT_FAILED);
    } catch (error) {
      if (cancelled) return;
      console.error("Hero portrait treatment failed, falling back to raw art", error);
      settle(PORTRAIT_FAILED);
    }
  };

  const show = (bitmap: ImageBitmap) => {
    const canvas = env.createCanvas();
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const context = canvas.getContext("bitmaprenderer");
    if (!context) {
      bitmap.close();
      console.error("Hero portrait: bitmaprenderer context unavailable");
      settle(PORTRAIT_FAILED);
      return;
    }
    context.transferFromImageBitmap(bitmap);
    settle({ canvas, ready: true, failed: false, road: "worker" });
  };

  const offThread = async (image: HTMLImageElement) => {
    let source: ImageBitmap;
    try {
      source = await env.createImageBitmap(image);
    } catch (error) {
      if (cancelled) return;
      console.error("Hero portrait: createImageBitmap failed, treating on the main thread", error);
      onPageThread(image);
      return;
    }
    if (cancelled) {
      source.close();
      return;
    }
    const running = env.startWorker();
    worker = running;
    running.onmessage = (event: MessageEvent<{ bitmap?: ImageBitmap; error?: unknown }>) => {
      running.terminate();
      if (worker === running) worker = null;
      const bitmap = event.data?.bitmap;
      if (cancelled) {
        bitmap?.close();
        return;
      }
      if (!bitmap) {
        console.error("Hero portrait worker failed, falling back to raw art", event.data?.error);
        settle(PORTRAIT_FAILED);
        return;
      }
      show(bitmap);
    };
    running.onerror = (event: ErrorEvent) => {
      event.preventDefault?.();
      running.terminate();
      if (worker === running) worker = null;
      if (cancelled) return;
      console.error("Hero portrait worker errored, treating on the main thread", event);
      onPageThread(image);
    };
    running.postMessage({ bitmap: source, accent, targetHeight: PORTRAIT_HEIGHT }, [source]);
  };

  env.loadImage(url).then(
    (image) => {
      if (cancelled) return;
      if (env.offThread()) void offThread(image);
      else onPageThread(image);
    },
    (error) => {
      if (cancelled) return;
      console.error("Hero portrait failed to load: " + url, error);
      settle(PORTRAIT_FAILED);
    },
  );

  return () => {
    cancelled = true;
    endWorker();
  };
}
