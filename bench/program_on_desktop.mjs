// A desktop benchmark starts itself again inside scripts/with-desktop, on a
// display of its own, with the program (a build folder or the program
// itself, build/quillmarsh-rarivuzaz unless given), the interface's folder
// and the benchmarks' artifacts folder as its arguments. Without a built
// program it says so and passes.
import { spawnSync } from "node:child_process";
import { existsSync, statSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

export function rerunOnDesktop(name, scriptUrl, given) {
  let program = path.resolve(given ?? path.join(root, "build"));
  if (existsSync(program) && statSync(program).isDirectory()) program = path.join(program, "quillmarsh-rarivuzaz");
  if (!existsSync(program)) {
    console.log(`${name}: ${program} is not built`);
    process.exit(0);
  }
  const artifacts = path.join(root, "build", "bench-artifacts");
  const run = spawnSync(path.join(root, "scripts", "with-desktop"),
    [process.execPath, fileURLToPath(scriptUrl), program, path.join(root, "webui"), artifacts], { stdio: "inherit" });
  process.exit(run.status ?? 1);
}
