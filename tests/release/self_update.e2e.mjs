// The self-updating release as a player meets it, on the root where
// scripts/release-check installed it in the player's home with its install
// script (after the package's program had recorded a clip there). Release
// N finds release N+1 on a loopback update host: a feed whose text was
// changed after signing is refused, and so is an archive changed after
// signing, each with its error and with N running on; the true release is
// downloaded, verified, installed and started in N's place. N+1 then runs
// from the same folder, and the player's settings and clips are still there.
//   QM_RELEASE_FROM=N QM_RELEASE_TO=N+1 QM_RELEASE_DIR=<releases> QM_RELEASE_KEY=<their secret key>
//   node self_update.e2e.mjs <program in the root> <webui-dir> <artifact-dir>   (scripts/release-check runs it)
import { execFileSync } from "node:child_process";
import { cpSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";

import { invokeInPage, runSession, waitFor } from "../e2e/harness.mjs";
import { desktopEntries } from "./desktop_entries.mjs";

const { QM_RELEASE_ROOT: root, QM_RELEASE_PLAYER: player, QM_RELEASE_FROM: from, QM_RELEASE_TO: to } = process.env;
const home = path.join(root, "home", player);
const data = path.join(home, ".local", "share");
const appFolder = `/home/${player}/.local/share/quillmarsh-companion/app`;
const sourceRoot = path.dirname(path.resolve(process.argv[3]));
const sql = (db, query) =>
  execFileSync("sqlite3", ["-cmd", ".timeout 5000", path.join(data, "quillmarsh-companion", db), query], { encoding: "utf8" }).trim();
const installedVersion = () =>
  execFileSync("chroot", ["--userspec", `${player}:${player}`, root, `${appFolder}/quillmarsh-companion`, "--version"],
    { encoding: "utf8" }).trim();

// The update host: release N+1 as make-package laid it out, its feed
// written again for this host's address; what it serves can be spoiled.
const served = mkdtempSync(path.join(tmpdir(), "qm-update-host-"));
cpSync(path.join(process.env.QM_RELEASE_DIR, to, "rarivuzaz"), served, { recursive: true });
const archiveName = `quillmarsh-companion-${to}-linux-x86_64.tar.gz`;
const host = http.createServer();
await new Promise((resolve) => host.listen(0, "127.0.0.1", resolve));
const origin = `http://127.0.0.1:${host.address().port}`;
execFileSync(path.join(sourceRoot, "scripts", "release-feed"),
  ["--base", `${origin}/rarivuzaz`, "--key", process.env.QM_RELEASE_KEY, "--version", to, served]);
// Spoiled from the start, so that the program's own check (half a minute
// after its start) cannot take the release before the refusals are seen.
let spoil = "feed";
const requests = [];
host.on("request", (req, res) => {
  requests.push(req.url);
  const name = req.url.replace(/^\/rarivuzaz\//, "");
  const file = path.join(served, name);
  if (!/^[\w.+-]+$/.test(name) || !existsSync(file)) return res.writeHead(404).end();
  let body = readFileSync(file);
  if (spoil === "feed" && name === "latest.json") body = Buffer.from(body.toString().replace(/"notes":"[^"]*"/, '"notes":"changed"'));
  if (spoil === "archive" && name === archiveName) body[body.length >> 1] ^= 0xff;
  res.writeHead(200, { "content-length": body.length }).end(body);
});

async function updates({ driver, check, sessionLog, restart }) {
  const status = async () => (await invokeInPage(driver, "update_status_get")).value;
  const frame = () =>
    waitFor("the companion frame", () => driver.executeScript(`return !!document.querySelector(".companion-frame")`), 60000);
  const programPid = () => Number(execFileSync("sh", ["-c",
    "xdotool search --onlyvisible --name '^Quillmarsh Rarivuzaz$' getwindowpid %1 2>/dev/null || true"], { encoding: "utf8" }).trim());
  const running = (pid) => pid > 0 && existsSync(`/proc/${pid}`);
  const kept = async () => {
    const stored = (await invokeInPage(driver, "app_setting_get", { key: "preferences" })).value;
    const preferences = typeof stored === "string" ? JSON.parse(stored) : stored;
    const clips = JSON.parse(sql("clips/clips.db", "SELECT json_group_array(file_path) FROM clips") || "[]");
    return { highlights: preferences?.highlights?.enabled === true, clips, files: clips.every((f) => existsSync(path.join(root, f))) };
  };
  // `what`: the spoiled thing, with its article.
  const checkFails = async (what, spoiled, text) => {
    spoil = spoiled;
    const pid = programPid();
    await invokeInPage(driver, "update_check");
    // The check runs on in the background, and the status may still hold
    // the error of the one before: what is waited for is this one's error.
    let last = {};
    const failed = await waitFor(`the check of ${what}`, async () =>
      (last = await status()).state === "error" && text.test(last.error ?? ""), 60000).catch(() => false);
    check(`${what} is refused with a clear error`, failed, JSON.stringify(last));
    check(`release ${from} runs on after ${what}`, running(pid) && last.currentVersion === from && installedVersion().endsWith(` ${from}`),
      JSON.stringify({ pid, last }));
  };

  await frame();
  const entries = desktopEntries(home);
  const linked = await waitFor("the link handler's entry", () => entries.scheme()?.includes(`\nExec=${appFolder}/quillmarsh-companion %u\n`),
    30000).catch(() => false);
  check("the link handler's entry starts the program in the player's folder", linked, entries.scheme() ?? "no entry");
  const report = (await invokeInPage(driver, "system_check")).value;
  check("the system check names the capability on the program in the player's folder",
    report?.packageGrant === null && report.manualFix.startsWith(`sudo setcap cap_sys_ptrace+ep '${appFolder}/quillmarsh-companion'\n`),
    JSON.stringify(report));
  const before = await kept();
  check(`release ${from} runs from the player's home`, (await status()).currentVersion === from && installedVersion() === `quillmarsh-companion ${from}`,
    JSON.stringify(await status()));
  check("the clip the package's program recorded and the settings are there", before.highlights && before.clips.length === 1 && before.files,
    JSON.stringify(before));

  await checkFails("a feed changed after signing", "feed", /^check failed: feed signature of .*: /);
  await checkFails("an archive changed after signing", "archive", /^download failed: archive signature: /);

  spoil = "nothing";
  await invokeInPage(driver, "update_check");
  let ready = {};
  await waitFor("the staged release", async () => (ready = await status()).state === "ready", 120000).catch(() => {});
  check(`release ${to} is downloaded, verified and staged`, ready.state === "ready" && ready.version === to, JSON.stringify(ready));
  const pid = programPid();
  // The call never answers: the process is replaced.
  await driver.executeScript(`setTimeout(() => window.__QM__.invoke("update_install", {}), 300); return true;`).catch(() => {});
  const startLine = new RegExp(`rarivuzaz starting.*version=\\W?${to.replaceAll(".", "\\.")}\\b`);
  const restarted = await waitFor(`release ${to}'s start`, () => startLine.test(sessionLog()), 90000).catch(() => false);
  check(`the program restarts into release ${to} in the same process`, restarted && running(pid) &&
    readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0] === `${appFolder}/quillmarsh-companion`, String(pid));
  check(`the player's folder holds release ${to}`, installedVersion() === `quillmarsh-companion ${to}`, installedVersion());
  const applied = await waitFor("the update's outcome in the ledger",
    () => sql("app.db", "SELECT COUNT(*) FROM events WHERE stage = 'applied'") === "1", 30000).catch(() => false);
  check("the new start records the update as applied", applied, sql("app.db", "SELECT stage, detail FROM events ORDER BY rowid DESC LIMIT 5"));

  // A new session on the running folder: the interface of N+1.
  driver = await restart();
  await frame();
  const after = await kept();
  check(`release ${to} runs, with the settings and the clip kept`,
    (await status()).currentVersion === to && after.highlights && JSON.stringify(after.clips) === JSON.stringify(before.clips) && after.files,
    JSON.stringify({ status: await status(), after }));
  const leftovers = readdirSync(path.dirname(path.join(root, appFolder))).filter((name) => /^app\.(old|new)-/.test(name));
  check("the folders an update moves aside are gone at the next start", leftovers.length === 0, leftovers.join(", "));
  check("the update host was asked for the feed, its signature and the archive",
    ["/rarivuzaz/latest.json", "/rarivuzaz/latest.json.minisig", `/rarivuzaz/${archiveName}`].every((url) => requests.includes(url)),
    requests.join(" "));
}

await runSession(
  async (session) => {
    try {
      await updates(session);
    } finally {
      host.close();
      rmSync(served, { recursive: true, force: true });
    }
  },
  {
    dataDir: async () => data,
    env: { QUILLMARSH_UPDATE_URL: `${origin}/rarivuzaz/latest.json` },
  },
);
