import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { AshField, particleCount } from "../src/pages/verdict/ashfall";
import {
  parseAccent,
  treatPortrait,
  type PortraitEnvironment,
  type PortraitState,
} from "../src/workers/portraitRoad";

beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
afterEach(() => vi.restoreAllMocks());

const URL_A = "https://assets-bucket.community.test/heroes/a_gloat.png";
const flush = async () => {
  for (let i = 0; i < 5; i += 1) await Promise.resolve();
};

const bitmap = (width: number, height: number) => ({ width, height, close: vi.fn() }) as unknown as ImageBitmap & { close: ReturnType<typeof vi.fn> };

class FakeWorker {
  posted: Array<{ message: unknown; transfer: unknown[] }> = [];
  terminate = vi.fn();
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  postMessage(message: unknown, transfer: unknown[]) {
    this.posted.push({ message, transfer });
  }
  reply(data: unknown) {
    this.onmessage?.({ data } as MessageEvent);
  }
  fail() {
    this.onerror?.({ preventDefault: vi.fn(), message: "boom" } as unknown as ErrorEvent);
  }
}

// A canvas whose 2D context works on a real pixel buffer and records what
// was drawn; `taint` makes reading the pixels throw as a tainted canvas does.
function fakeCanvas(options: { twoD?: boolean; bitmapRenderer?: boolean; taint?: boolean } = {}) {
  const { twoD = true, bitmapRenderer = true, taint = false } = options;
  const drawn: unknown[][] = [];
  const transferred: unknown[] = [];
  const canvas = {
    width: 0,
    height: 0,
    getContext(kind: string) {
      if (kind === "bitmaprenderer") return bitmapRenderer ? { transferFromImageBitmap: (b: unknown) => transferred.push(b) } : null;
      if (!twoD) return null;
      return {
        drawImage: (...args: unknown[]) => drawn.push(args),
        getImageData: (_x: number, _y: number, w: number, h: number) => {
          if (taint) throw new DOMException("The canvas has been tainted", "SecurityError");
          const data = new Uint8ClampedArray(w * h * 4).fill(128);
          return { data };
        },
        putImageData: vi.fn(),
      };
    },
  };
  return { canvas: canvas as unknown as HTMLCanvasElement, drawn, transferred };
}

function environment(over: Partial<PortraitEnvironment> & { image?: { naturalWidth: number; naturalHeight: number } } = {}) {
  const workers: FakeWorker[] = [];
  const canvases: Array<ReturnType<typeof fakeCanvas>> = [];
  const source = bitmap(320, 640);
  const env: PortraitEnvironment = {
    loadImage: async () => (over.image ?? { naturalWidth: 320, naturalHeight: 640 }) as HTMLImageElement,
    offThread: () => true,
    createImageBitmap: async () => source,
    startWorker: () => {
      const worker = new FakeWorker();
      workers.push(worker);
      return worker as unknown as Worker;
    },
    createCanvas: () => {
      const made = fakeCanvas();
      canvases.push(made);
      return made.canvas;
    },
    ...over,
  };
  return { env, workers, canvases, source };
}

function run(url: string | null, accent: string | null, env: PortraitEnvironment) {
  const states: PortraitState[] = [];
  const cancel = treatPortrait(url, accent, (state) => states.push(state), env);
  return { states, cancel, last: () => states.at(-1)! };
}

describe("choosing the portrait's road", () => {
  it("treats in the worker and shows the transferred result through a bitmaprenderer canvas", async () => {
    const { env, workers, canvases, source } = environment();
    const road = run(URL_A, "#3A7BD5", env);
    await flush();
    const [worker] = workers;
    expect(worker.posted).toEqual([{ message: { bitmap: source, accent: { r: 58, g: 123, b: 213 }, targetHeight: 1280 }, transfer: [source] }]);
    const treated = bitmap(640, 1280);
    worker.reply({ bitmap: treated });
    expect(road.last()).toMatchObject({ ready: true, failed: false, road: "worker" });
    expect(road.last().canvas).toBe(canvases[0].canvas);
    expect([canvases[0].canvas.width, canvases[0].canvas.height]).toEqual([640, 1280]);
    expect(canvases[0].transferred).toEqual([treated]);
    expect(worker.terminate).toHaveBeenCalled();
  });

  it.each([
    [
      "a worker that answers an error",
      (w: FakeWorker) => w.reply({ error: "2D context unavailable" }),
      {},
      "Hero portrait worker failed, falling back to raw art",
    ],
    [
      "no bitmaprenderer context",
      (w: FakeWorker) => w.reply({ bitmap: bitmap(640, 1280) }),
      { createCanvas: () => fakeCanvas({ bitmapRenderer: false }).canvas },
      "Hero portrait: bitmaprenderer context unavailable",
    ],
  ])("fails to the raw art after %s", async (_name, answer, over, message) => {
    const { env, workers } = environment(over);
    const road = run(URL_A, "9D2C2B", env);
    await flush();
    answer(workers[0]);
    expect(road.last()).toMatchObject({ ready: false, failed: true, canvas: null });
    expect((console.error as ReturnType<typeof vi.fn>).mock.calls[0][0]).toBe(message);
  });

  it("closes the bitmap that no canvas can show", async () => {
    const { env, workers } = environment({ createCanvas: () => fakeCanvas({ bitmapRenderer: false }).canvas });
    run(URL_A, "9D2C2B", env);
    await flush();
    const treated = bitmap(640, 1280);
    workers[0].reply({ bitmap: treated });
    expect(treated.close).toHaveBeenCalled();
  });

  it.each([
    ["the worker errors", {}, true, "Hero portrait worker errored, treating on the main thread"],
    ["createImageBitmap rejects", { createImageBitmap: () => Promise.reject(new Error("no")) }, false,
      "Hero portrait: createImageBitmap failed, treating on the main thread"],
    ["the web view has no workers", { offThread: () => false }, false, null],
  ])("treats on the page thread when %s, scaling 640 px art to 1280", async (_name, over, workerFails, message) => {
    const { env, workers, canvases } = environment(over as Partial<PortraitEnvironment>);
    const road = run(URL_A, "9D2C2B", env);
    await flush();
    if (workerFails) workers[0].fail();
    expect(road.last()).toMatchObject({ ready: true, failed: false, road: "page" });
    const { canvas, drawn } = canvases[0];
    expect([canvas.width, canvas.height]).toEqual([640, 1280]);
    expect(drawn[0].slice(1)).toEqual([0, 0, 640, 1280]);
    const errors = (console.error as ReturnType<typeof vi.fn>).mock.calls.map((call) => call[0]);
    expect(errors).toEqual(message ? [message] : []);
  });

  it.each([
    ["the art does not load", { loadImage: () => Promise.reject(new Event("error")) }, `Hero portrait failed to load: ${URL_A}`],
    ["the canvas is tainted", { offThread: () => false, createCanvas: () => fakeCanvas({ taint: true }).canvas },
      "Hero portrait treatment failed, falling back to raw art"],
    ["no 2D context can be made", { offThread: () => false, createCanvas: () => fakeCanvas({ twoD: false }).canvas }, null],
  ])("fails to the raw art when %s", async (_name, over, message) => {
    const { env } = environment(over as Partial<PortraitEnvironment>);
    const road = run(URL_A, "9D2C2B", env);
    await flush();
    expect(road.last()).toMatchObject({ failed: true, ready: false });
    const errors = (console.error as ReturnType<typeof vi.fn>).mock.calls.map((call) => call[0]);
    expect(errors).toEqual(message ? [message] : []);
  });

  it("shows the raw art at once for a hero without a style colour", () => {
    const loadImage = vi.fn();
    const road = run(URL_A, null, environment({ loadImage }).env);
    expect(road.last()).toMatchObject({ failed: true });
    expect(loadImage).not.toHaveBeenCalled();
    expect([parseAccent("#9d2c2b"), parseAccent("9D2C2B"), parseAccent("#9d2c2"), parseAccent("red")]).toEqual([
      { r: 157, g: 44, b: 43 },
      { r: 157, g: 44, b: 43 },
      null,
      null,
    ]);
  });

  it("terminates the worker on a new URL and closes its late bitmap without a state change", async () => {
    const { env, workers } = environment();
    const first = run(URL_A, "9D2C2B", env);
    await flush();
    first.cancel();
    expect(workers[0].terminate).toHaveBeenCalled();
    const second = run("https://assets-bucket.community.test/heroes/b_gloat.png", "9D2C2B", env);
    const reported = first.states.length;
    const late = bitmap(640, 1280);
    workers[0].reply({ bitmap: late });
    expect(late.close).toHaveBeenCalled();
    expect(first.states.length).toBe(reported);
    await flush();
    expect(workers.length).toBe(2);
    expect(second.last()).toMatchObject({ ready: false, failed: false });
  });

  it("closes a source bitmap decoded after the cancel and starts no worker", async () => {
    let decode: (b: ImageBitmap) => void = () => {};
    const source = bitmap(320, 640);
    const { env, workers } = environment({ createImageBitmap: () => new Promise((resolve) => (decode = resolve)) });
    const road = run(URL_A, "9D2C2B", env);
    await flush();
    road.cancel();
    decode(source);
    await flush();
    expect(source.close).toHaveBeenCalled();
    expect(workers).toEqual([]);
  });
});

describe("the ember backdrop's field", () => {
  it.each([
    [1536, 864, 173],
    [400, 300, 52],
    [2560, 1440, 260],
  ])("holds %s by %s: %s particles", (width, height, count) => {
    expect(particleCount(width, height)).toBe(count);
    const field = new AshField();
    field.resize(width, height);
    expect(field.particles.length).toBe(count);
    field.resize(400, 300);
    expect(field.particles.length).toBe(52);
  });

  it("ignores a burst before sizing and with reduced motion, and pushes ash outward otherwise", () => {
    const unsized = new AshField();
    expect(unsized.burst()).toBe(false);
    expect(unsized.rings).toEqual([]);
    const still = new AshField(true);
    still.resize(800, 600);
    expect(still.burst()).toBe(false);
    expect(still.particles.every((p) => p.pushX === 0 && p.pushY === 0)).toBe(true);

    const field = new AshField(false, () => 0.5);
    field.resize(800, 600);
    field.particles[0].x = 500;
    field.particles[0].y = 276;
    expect(field.burst()).toBe(true);
    expect(field.rings).toEqual([{ x: 400, y: 276, radius: 0, life: 1 }]);
    expect(field.particles[0].pushX).toBeGreaterThan(0);
    field.frame(0);
    field.frame(1000);
    // One frame's step is capped at 50 ms.
    expect(field.rings[0].life).toBeCloseTo(1 - 0.05 * 0.85, 6);
  });

  it("draws at most one path per layer and opacity bucket, and recycles ash that left the top", () => {
    const field = new AshField(false, () => 0.3);
    field.resize(1536, 864);
    field.particles[0].y = -11;
    const draw = field.frame(16);
    expect(draw.ash.length + draw.embers.length).toBe(32);
    expect(field.particles[0].y).toBeGreaterThanOrEqual(864);
  });
});
