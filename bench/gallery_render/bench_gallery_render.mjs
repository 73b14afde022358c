// Runs the gallery benchmark under vitest in the interface's packages and
// prints the ratio of the two first commits (target: below 1.5).
//   node bench/gallery_render/bench_gallery_render.mjs
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const webui = path.resolve(here, "../../webui");
const scratch = mkdtempSync(path.join(tmpdir(), "qm-gallery-bench-"));
const output = path.join(scratch, "bench.json");
const run = spawnSync(
  path.join(webui, "node_modules", ".bin", "vitest"),
  ["bench", "--run", "--config", path.join(here, "vitest.config.mjs"), "--outputJson", output],
  // React's production build, as the program ships it.
  { cwd: webui, stdio: "inherit", env: { ...process.env, NODE_ENV: "production" } },
);
if (run.status !== 0) {
  rmSync(scratch, { recursive: true, force: true });
  process.exit(run.status ?? 1);
}
const results = JSON.parse(readFileSync(output, "utf8"));
rmSync(scratch, { recursive: true, force: true });
const benches = results.files.flatMap((file) => file.groups.flatMap((group) => group.benchmarks));
const mean = (name) => benches.find((entry) => entry.name === name)?.mean;
const [small, large] = [mean("40 clips"), mean("2000 clips")];
if (!small || !large) {
  console.error("gallery_render: the benchmark gave no times");
  process.exit(1);
}
console.log(
  `ratio: the gallery's first commit over 2000 clips takes ${(large / small).toFixed(2)}x the time of 40 clips ` +
    `(${large.toFixed(2)} ms against ${small.toFixed(2)} ms; target: below 1.5)`,
);
