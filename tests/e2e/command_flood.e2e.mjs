// Many calls in flight at once, against the real program: a handful of
// calls that wait on a backend that does not answer yet, then 5,000 calls
// of two other commands. Every call settles, the waiting ones hold back
// nothing, and the program answers the next call.
//   node command_flood.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { invokeInPage, runSession } from "./harness.mjs";

const HELD = 24;
const FLOOD = 5000;

let release;
const released = new Promise((resolve) => {
  release = resolve;
});

await runSession(
  async ({ driver, check, backend }) => {
    await driver.manage().setTimeouts({ script: 90000 });
    // More waiting calls than the pool has threads.
    await driver.executeScript(
      `window.__held = Array.from({ length: arguments[0] }, () =>
         window.__QM__.invoke("quillmarsh_get", { path: "/slow" }).then(() => "ok", () => "error"));`,
      HELD,
    );
    const arrived = Date.now() + 20000;
    while (backend.count("/slow") === 0 && Date.now() < arrived) await new Promise((r) => setTimeout(r, 50));
    check("the backend holds the first waiting call", backend.count("/slow") > 0, String(backend.count("/slow")));

    const flood = await driver.executeAsyncScript(
      `const [count, done] = arguments;
       const started = performance.now();
       const calls = [];
       for (let i = 0; i < count; i += 1)
         calls.push(window.__QM__.invoke(i % 2 ? "clip_list" : "capture_status", {}));
       Promise.allSettled(calls).then((results) => done({
         settled: results.length,
         answered: results.filter((r) => r.status === "fulfilled").length,
         errors: [...new Set(results.filter((r) => r.status === "rejected").map((r) => String(r.reason)))].slice(0, 3),
         ms: Math.round(performance.now() - started),
       }));`,
      FLOOD,
    );
    console.log(`${FLOOD} calls settled in ${flood.ms} ms while ${HELD} calls waited on the backend`);
    check(`all ${FLOOD} calls settle while the others wait`, flood.settled === FLOOD, JSON.stringify(flood));
    check("the clip list and the capture status answer", flood.answered === FLOOD, JSON.stringify(flood.errors));
    const mode = await invokeInPage(driver, "app_mode");
    check("the program answers the next call", mode.ok && mode.value.ingest === false, JSON.stringify(mode));

    release();
    const held = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       Promise.all(window.__held).then(done);`,
    );
    check("every waiting call settles once the backend answers", held.length === HELD && held.every((h) => h === "ok"),
      JSON.stringify(held));
  },
  { backend: { "/slow": () => released.then(() => ({ ok: true })) } },
);
