// e2e-timeout: 240
// A backend that trickles its replies (ten bytes every 250 ms, which no
// stall limit ever trips), against the real program: while more
// quillmarsh_get, quillmarsh_post, quests_refresh and auth_status calls
// wait on it than their lanes take, the clip list and the other local
// commands still answer at once; the slow calls end at their deadline, the
// bridge's each with a text that says so.
//   node slow_backend.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { cpus } from "node:os";

import { E2E_ACCOUNT, runSession, signIn, waitFor } from "./harness.mjs";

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
    // Signed in, so the sign-in check and the quests go to the backend too.
    await signIn({ driver, backend });
    backend.route("/auth/token/validate", trickle);
    backend.route(`/quests/${E2E_ACCOUNT.accountId}`, trickle);
    // As many bridge calls as their lanes of the network workers run at
    // once, and as many sign-in checks and quest refreshes as would fill
    // the blocking pool (a thread a processor), were they still run there.
    // The page is told of fewer processors than there are.
    const each = await driver.executeScript(
      `const each = Math.max(4, Math.ceil(arguments[0] / 2));
       const settle = (call) => call.then((v) => ({ ok: true, v: String(v).slice(0, 80) }), (e) => ({ ok: false, v: String(e) }));
       window.__slow = [];
       window.__backendCalls = [];
       for (let i = 0; i < 4; i += 1) {
         window.__slow.push(settle(window.__QM__.invoke("quillmarsh_get", { path: "/trickle" })));
         window.__slow.push(settle(window.__QM__.invoke("quillmarsh_post", { path: "/trickle", body: { i } })));
       }
       for (let i = 0; i < each; i += 1) {
         window.__backendCalls.push(settle(window.__QM__.invoke("quests_refresh", {})));
         window.__backendCalls.push(settle(window.__QM__.invoke("auth_status", {})));
       }
       window.__slowStarted = performance.now();
       return each;`,
      cpus().length,
    );
    await waitFor("every slow command at the trickling backend", () =>
      backend.requests("/trickle").some((r) => r.method === "GET") && backend.requests("/trickle").some((r) => r.method === "POST") &&
      backend.count("/auth/token/validate") > 0 && backend.count(`/quests/${E2E_ACCOUNT.accountId}`) > 0,
    20000);
    await waitFor("the trickles under way", () => streams.size >= 16, 20000).catch(() => {});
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
         timed("match_history_list", {}),
         timed("clip_list_recent", { sinceMs: 0, limit: 5 }),
         timed("app_setting_get", { key: "catalog" }),
       ]).then(done);`,
    );
    console.log(JSON.stringify(answered));
    for (const call of answered)
      check(`${call.cmd} answers while the slow calls wait`, call.ok && call.ms < (call.cmd === "clip_list" ? 1000 : 3000),
        JSON.stringify(call));

    const slow = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       Promise.all(window.__slow).then((results) => done({ results, ms: Math.round(performance.now() - window.__slowStarted) }));`,
    );
    const texts = [...new Set(slow.results.map((r) => r.v))];
    console.log(`the slow calls settled after ${slow.ms} ms: ${JSON.stringify(texts)}`);
    check("every slow call ends at its deadline with a text that says so",
      slow.results.length === 8 && slow.results.every((r) => !r.ok && r.v === "no complete reply within 30 s: the request was given up"),
      JSON.stringify(texts));
    check("the slow calls end well before the backend would finish", slow.ms < TRICKLE_MS - 20000, String(slow.ms));
    const backendCalls = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       Promise.all(window.__backendCalls).then((results) => done({ count: results.length, ms: Math.round(performance.now() - window.__slowStarted) }));`,
    );
    check("the sign-in checks and quest refreshes end too, before the backend would finish",
      backendCalls.count === 2 * each && backendCalls.ms < TRICKLE_MS, JSON.stringify(backendCalls));
  },
  { backend: { "/trickle": trickle } },
);
