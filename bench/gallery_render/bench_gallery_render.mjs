// Runs the gallery benchmark under vitest in the interface's packages and
// prints the ratio of the two first commits (target: below 1.5).
//   node bench/gallery_render/bench_gallery_render.mjs
import path from "node:path";
import { fileURLToPath } from "node:url";
import { vitestBenchMeans } from "../support/vitest_bench.mjs";

const mean = vitestBenchMeans(path.dirname(fileURLToPath(import.meta.url)));
const [small, large] = [mean("40 clips"), mean("2000 clips")];
if (!small || !large) {
  console.error("gallery_render: the benchmark gave no times");
  process.exit(1);
}
console.log(
  `ratio: the gallery's first commit over 2000 clips takes ${(large / small).toFixed(2)}x the time of 40 clips ` +
    `(${large.toFixed(2)} ms against ${small.toFixed(2)} ms; target: below 1.5)`,
);
