// Runs the portrait treatment off the interface thread: one message in (the
// source bitmap, transferred), one message out (the treated bitmap,
// transferred, or the error's text).
import { scaledWidth, treatPixels, type Rgb } from "./portraitTone";

interface Request {
  bitmap: ImageBitmap;
  accent: Rgb;
  targetHeight: number;
}

const scope = self as unknown as DedicatedWorkerGlobalScope;

scope.onmessage = (event: MessageEvent<Request>) => {
  const { bitmap, accent, targetHeight } = event.data;
  try {
    const width = scaledWidth(bitmap.width, bitmap.height, targetHeight);
    const canvas = new OffscreenCanvas(width, targetHeight);
    const context = canvas.getContext("2d");
    if (!context) throw new Error("2D context unavailable");
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = "high";
    context.drawImage(bitmap, 0, 0, width, targetHeight);
    bitmap.close();
    const pixels = context.getImageData(0, 0, width, targetHeight);
    treatPixels(pixels.data, width, targetHeight, accent);
    context.putImageData(pixels, 0, 0);
    const treated = canvas.transferToImageBitmap();
    scope.postMessage({ bitmap: treated }, [treated]);
  } catch (error) {
    try {
      bitmap.close();
    } catch {
      // already closed
    }
    scope.postMessage({ error: error instanceof Error ? error.message : String(error) });
  }
};
