// Runs the log drawer benchmark under vitest in the interface's packages
// and prints the ratio of a refresh over 5000 entries to one over 500
// (target: below 1.5).
//   node bench/console_log/bench_console_log.mjs
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const webui = path.resolve(here, "../../webui");
const scratch = mkdtempSync(path.join(tmpdir(), "qm-console-bench-"));
const output = path.join(scratch, "bench.json");
const run = spawnSync(
  path.join(webui, "node_modules", ".bin", "vitest"),
  ["bench", "--run", "--config", path.join(here, "vitest.config.mjs"), "--outputJson", output],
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
const [small, full] = [mean("500 entries"), mean("5000 entries")];
if (!small || !full) {
  console.error("console_log: the benchmark gave no times");
  process.exit(1);
}
console.log(
  `ratio: one drawer refresh over a full 5000-entry ring takes ${(full / small).toFixed(2)}x the time of 500 entries ` +
    `(${full.toFixed(3)} ms against ${small.toFixed(3)} ms; target: below 1.5)`,
);
