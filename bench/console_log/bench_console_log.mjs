// Runs the log drawer benchmark under vitest in the interface's packages
// and prints the ratio of a refresh over 5000 entries to one over 500
// (target: below 1.5).
//   node bench/console_log/bench_console_log.mjs
import path from "node:path";
import { fileURLToPath } from "node:url";
import { vitestBenchMeans } from "../support/vitest_bench.mjs";

const mean = vitestBenchMeans(path.dirname(fileURLToPath(import.meta.url)));
const [small, full] = [mean("500 entries"), mean("5000 entries")];
if (!small || !full) {
  console.error("console_log: the benchmark gave no times");
  process.exit(1);
}
console.log(
  `ratio: one drawer refresh over a full 5000-entry ring takes ${(full / small).toFixed(2)}x the time of 500 entries ` +
    `(${full.toFixed(3)} ms against ${small.toFixed(3)} ms; target: below 1.5)`,
);
