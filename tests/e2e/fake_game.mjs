// A game for the program under test: the scenario program of the fake game
// started as a child, which the program attaches to exactly as to the game
// (same user, client.dll under steamapps/common, a process deadlock.exe).
// Start it inside the same scripts/with-desktop run as the program: each
// desktop has a process-id space of its own.
//
//   const game = await startGame("hideout", { root });
//   await game.step("phase match");   // resolves to what changed
//   await game.exit();                // resolves to the exit code
//
// A step the game cannot take rejects with the scenario's error text. The
// steps are those `fake_game_scenario --help` lists.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";

const START_TIMEOUT_MS = 60000;
const STEP_TIMEOUT_MS = 20000;

// The build writes the program's path into the environment of the
// end-to-end tests; elsewhere it is looked for beside the program under
// test (the first argument of an end-to-end run).
export function scenarioProgram() {
  if (process.env.QM_FAKE_GAME_SCENARIO) return process.env.QM_FAKE_GAME_SCENARIO;
  const beside = path.join(path.dirname(path.resolve(process.argv[2] ?? ".")), "tests/fixtures/fake_game/scenarios/fake_game_scenario");
  if (existsSync(beside)) return beside;
  throw new Error("the fake game's scenario program is not built (QM_FAKE_GAME_SCENARIO is not set)");
}

// options.root: the folder the game's files go below (a fresh temporary
// one by default, removed when the game ends); options.registry: write
// $HOME/.steam/registry.vdf naming the scenario's local account.
export function startGame(scenario, options = {}) {
  const args = [scenario];
  if (options.root) args.push("--root", options.root);
  if (options.registry) args.push("--registry");
  const child = spawn(scenarioProgram(), args, { stdio: ["pipe", "pipe", "inherit"] });

  let buffered = "";
  const waiting = [];
  let ended = null;
  const exited = new Promise((resolve) => {
    child.on("exit", (code, signal) => {
      ended = code ?? 128;
      for (const { reject } of waiting.splice(0)) reject(new Error(`the fake game ended (${signal ?? code})`));
      resolve(ended);
    });
  });
  child.on("error", (error) => {
    for (const { reject } of waiting.splice(0)) reject(error);
  });
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (chunk) => {
    buffered += chunk;
    for (let end = buffered.indexOf("\n"); end >= 0; end = buffered.indexOf("\n")) {
      const line = buffered.slice(0, end);
      buffered = buffered.slice(end + 1);
      waiting.shift()?.resolve(line);
    }
  });

  const nextLine = (what, ms) =>
    new Promise((resolve, reject) => {
      if (ended !== null) return reject(new Error(`the fake game has ended (${ended})`));
      const timer = setTimeout(() => reject(new Error(`the fake game did not answer: ${what}`)), ms);
      waiting.push({
        resolve: (line) => (clearTimeout(timer), resolve(line)),
        reject: (error) => (clearTimeout(timer), reject(error)),
      });
    });

  // Steps go one at a time, each waiting for the answer of the one before.
  let queue = Promise.resolve();
  const step = (line) => {
    const answered = queue.then(async () => {
      const reply = nextLine(line, STEP_TIMEOUT_MS);
      child.stdin.write(`${line}\n`);
      const answer = await reply;
      if (answer.startsWith("ok ")) return answer.slice(3);
      throw new Error(answer.startsWith("error ") ? answer.slice(6) : `odd answer to ${line}: ${answer}`);
    });
    queue = answered.catch(() => {});
    return answered;
  };

  const exit = async (code = 0) => {
    if (ended === null) {
      child.stdin.write(`exit ${code}\n`);
      child.stdin.end();
    }
    return exited;
  };

  return nextLine("start", START_TIMEOUT_MS).then(
    (first) => {
      const ready = /^ready (\d+) (.+)$/.exec(first);
      if (!ready) {
        child.kill("SIGKILL");
        throw new Error(`the fake game did not start: ${first}`);
      }
      return { pid: Number(ready[1]), root: ready[2], step, exit };
    },
    (error) => {
      child.kill("SIGKILL");
      throw error;
    },
  );
}
