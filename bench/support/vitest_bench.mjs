// Runs the vitest benchmarks of one bench folder in the interface's packages
// and answers each benchmark's mean time in ms by its name. A failed run
// ends the process with vitest's status.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

export function vitestBenchMeans(benchFolder) {
  const webui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../webui");
  const scratch = mkdtempSync(path.join(tmpdir(), "qm-vitest-bench-"));
  const output = path.join(scratch, "bench.json");
  const run = spawnSync(
    path.join(webui, "node_modules", ".bin", "vitest"),
    ["bench", "--run", "--config", path.join(benchFolder, "vitest.config.mjs"), "--outputJson", output],
    // React's production build, as the program ships it.
    { cwd: webui, stdio: "inherit", env: { ...process.env, NODE_ENV: "production" } },
  );
  const results = run.status === 0 ? JSON.parse(readFileSync(output, "utf8")) : null;
  rmSync(scratch, { recursive: true, force: true });
  if (!results) process.exit(run.status ?? 1);
  const benches = results.files.flatMap((file) => file.groups.flatMap((group) => group.benchmarks));
  return (name) => benches.find((entry) => entry.name === name)?.mean;
}
