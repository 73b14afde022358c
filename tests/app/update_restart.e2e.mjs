// The restart the interface asks for after an update, in the real program
// under Xvfb: the exit routine runs, the program execs itself, and the new
// image starts as the first instance: a later launch hands over to it, and
// it finds no crash of the run it replaced.
//   node update_restart.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";

import { runSession, waitFor, within } from "../e2e/harness.mjs";

const count = (text, part) => text.split(part).length - 1;
// Running, and not a zombie its parent has yet to reap.
const alive = (pid) => {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z";
  } catch {
    return false;
  }
};

await runSession(async ({ driver, check, sessionLog, dataDir, program }) => {
  const marker = path.join(dataDir, "quillmarsh-companion", "logs", "session.active");
  await waitFor("the first start", () => count(sessionLog(), "startup.timeline") === 1 && existsSync(marker));
  const first = JSON.parse(readFileSync(marker, "utf8"));

  // The call never answers in this process. The script returns
  // before the call goes out; on a slow machine even that answer may be lost
  // with the page, and the checks below tell what happened.
  await driver
    .executeScript(`setTimeout(() => window.__QM__.invoke("update_restart", {}), 500); return true;`)
    .catch(() => {});
  await waitFor("the restarted start", () => count(sessionLog(), "startup.timeline") === 2);
  await waitFor("the new session's marker", () => {
    try {
      return JSON.parse(readFileSync(marker, "utf8")).sessionId !== first.sessionId;
    } catch {
      return false;
    }
  });
  const second = JSON.parse(readFileSync(marker, "utf8"));
  check("the exit routine ran before the restart", count(sessionLog(), "shutting down") === 1);
  check("the program replaced its own image", second.pid === first.pid && alive(first.pid), `${first.pid} ${second.pid}`);
  check("no crash report names the run it replaced", !sessionLog().includes("saved a crash report"));
  check(
    "the restarted program did not wait for another instance",
    !sessionLog().includes("another instance exists"),
  );

  // A later launch hands over to the restarted program and ends.
  const launch = spawn(program, [], {
    env: { ...process.env, LOCALAPPDATA: dataDir, QUILLMARSH_LOG: "debug" },
    stdio: "ignore",
  });
  const code = await within(30000, new Promise((resolve) => launch.on("exit", resolve)), "the second launch");
  check("the second launch ended at once", code === 0, String(code));
  await waitFor("the hand-over", () => sessionLog().includes("single-instance: second launch forwarded (argv: 1 argument)"));
  check("the restarted program took the hand-over", alive(first.pid));

  process.kill(first.pid, "SIGTERM");
  await waitFor("the restarted program to end", () => !alive(first.pid), 20000);
});
