// Starts the module worker that treats hero portraits.
export function startPortraitWorker(): Worker {
  return new Worker(new URL("../workers/heroPortraitWorker.ts", import.meta.url), {
    type: "module",
    name: "heroPortraitWorker",
  });
}
