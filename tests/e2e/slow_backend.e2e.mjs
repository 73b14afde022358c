// e2e-timeout: 240
// A backend that trickles its replies (ten bytes every 250 ms, which no
// stall limit ever trips), against the real program: while as many
// quillmarsh_get and quillmarsh_post calls wait on it as the pool has
// threads, the clip list and the other commands still answer at once; the
// slow calls end at their deadline, each with a text that says so.
//   node slow_backend.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { runSession, waitFor } from "./harness.mjs";

const TRICKLE_MS = 90000;
const streams = new Set();
const trickle = {
  stream(res) {
    streams.add(res);
    const ends = Date.now() + TRICKLE_MS;
    const timer = setInterval(() => {
      if (Date.now() > ends || res.destroyed) {
        clearInterval(timer);
        streams.delete(res);
        res.end();
        return;
      }
      res.write("          ");
    }, 250);
    res.on("close", () => {
      clearInterval(timer);
      streams.delete(res);
    });
  },
};

await runSession(
  async ({ driver, check, backend }) => {
    await driver.manage().setTimeouts({ script: 120000 });
    // As many of each as the blocking pool has threads for one command.
    const each = await driver.executeScript(
      `const each = Math.max(4, Math.floor((navigator.hardwareConcurrency || 4) / 2));
       const settle = (call) => call.then((v) => ({ ok: true, v: String(v).slice(0, 80) }), (e) => ({ ok: false, v: String(e) }));
       window.__slow = [];
       for (let i = 0; i < each; i += 1) {
         window.__slow.push(settle(window.__QM__.invoke("quillmarsh_get", { path: "/trickle" })));
         window.__slow.push(settle(window.__QM__.invoke("quillmarsh_post", { path: "/trickle", body: { i } })));
       }
       window.__slowStarted = performance.now();
       return each;`,
    );
    await waitFor("both bridge commands at the trickling backend", () =>
      backend.requests("/trickle").some((r) => r.method === "GET") && backend.requests("/trickle").some((r) => r.method === "POST"),
    20000);
    await waitFor("the trickles under way", () => streams.size >= Math.min(8, 2 * each), 20000).catch(() => {});
    console.log(`${streams.size} replies trickle`);

    const answered = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const timed = (cmd, args) => {
         const started = performance.now();
         return window.__QM__.invoke(cmd, args).then(
           () => ({ cmd, ok: true, ms: Math.round(performance.now() - started) }),
           (e) => ({ cmd, ok: false, ms: Math.round(performance.now() - started), error: String(e) }));
       };
       Promise.all([
         timed("clip_list", {}),
         timed("capture_status", {}),
         timed("clip_list_recent", { sinceMs: 0, limit: 5 }),
         timed("auth_status", {}),
         timed("app_setting_get", { key: "catalog" }),
       ]).then(done);`,
    );
    console.log(JSON.stringify(answered));
    for (const call of answered)
      check(`${call.cmd} answers while the slow calls wait`, call.ok && call.ms < 3000, JSON.stringify(call));

    const slow = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       Promise.all(window.__slow).then((results) => done({ results, ms: Math.round(performance.now() - window.__slowStarted) }));`,
    );
    const texts = [...new Set(slow.results.map((r) => r.v))];
    console.log(`the slow calls settled after ${slow.ms} ms: ${JSON.stringify(texts)}`);
    check("every slow call ends at its deadline with a text that says so",
      slow.results.length === 2 * each && slow.results.every((r) => !r.ok && r.v === "no complete reply within 30 s: the request was given up"),
      JSON.stringify(texts));
    check("the slow calls end well before the backend would finish", slow.ms < TRICKLE_MS - 20000, String(slow.ms));
  },
  { backend: { "/trickle": trickle } },
);
