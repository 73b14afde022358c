// The real program on a data folder that fills up: app.db stays where it
// is, the system check names the problem, the session still reads every
// setting, and once there is room again the next start finds them all.
// The folder is a small tmpfs; where mounting is not allowed the test skips
// (under CI it fails).
//   node data_folder.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { execFileSync } from "node:child_process";
import { closeSync, existsSync, mkdtempSync, openSync, readdirSync, rmSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

import { Skip, invokeInPage, runSession } from "./harness.mjs";

const SETTINGS = { "e2e.object": { general: { theme: "dark" }, list: [1, 2.5, null] }, "e2e.flag": true, "e2e.text": "still here" };

// WebDriver hands script arguments over without their key order; compare
// values with their keys sorted.
const canonical = (value) =>
  JSON.stringify(value, (_, v) =>
    v && typeof v === "object" && !Array.isArray(v) ? Object.fromEntries(Object.entries(v).sort()) : v);

const mountSmallDisk = async () => {
  const mountPoint = mkdtempSync(path.join(tmpdir(), "qm-e2e-disk-"));
  try {
    execFileSync("mount", ["-t", "tmpfs", "-o", "size=8m,mode=0700", "tmpfs", mountPoint], { stdio: "pipe" });
  } catch (error) {
    rmSync(mountPoint, { recursive: true, force: true });
    throw new Skip("mounting a tmpfs", `${String(error.stderr || error.message).trim().replace(/\s+/g, " ")}: the full-disk case is not tested`);
  }
  process.on("exit", () => {
    try {
      execFileSync("umount", ["-l", mountPoint]);
      rmSync(mountPoint, { recursive: true, force: true });
    } catch {}
  });
  return mountPoint;
};

await runSession(
  async ({ driver, check, dataDir, restart }) => {
    const folder = path.join(dataDir, "quillmarsh-companion");
    const filler = path.join(dataDir, "filler");
    const problemOf = async (d) => {
      const report = await invokeInPage(d, "system_check");
      return report.ok ? report.value.dataFolderProblem : `system_check failed: ${report.value}`;
    };
    const readsBack = async (d) => {
      for (const [key, value] of Object.entries(SETTINGS)) {
        const got = await invokeInPage(d, "app_setting_get", { key });
        if (!got.ok || canonical(got.value) !== canonical(value)) return `${key}: ${JSON.stringify(got)}`;
      }
      return true;
    };
    const quarantined = () => readdirSync(folder).filter((name) => name.startsWith("app.db.corrupt-"));

    for (const [key, value] of Object.entries(SETTINGS)) await invokeInPage(driver, "app_setting_set", { key, value });
    check("a writable folder has no problem", (await problemOf(driver)) === null);

    driver = await restart(() => {
      // What a clean exit leaves: the journal folded back into app.db.
      execFileSync("sqlite3", [path.join(folder, "app.db"), "PRAGMA wal_checkpoint(TRUNCATE);"]);
      check("no journal is left beside app.db", !existsSync(path.join(folder, "app.db-wal")));
      const fd = openSync(filler, "w");
      const chunk = Buffer.alloc(64 * 1024, 0x66);
      try {
        for (;;) writeSync(fd, chunk);
      } catch (error) {
        if (error.code !== "ENOSPC") throw error;
      }
      try {
        for (;;) writeSync(fd, chunk, 0, 1);
      } catch {}
      closeSync(fd);
    });
    const problem = await problemOf(driver);
    check(
      "the system check names the full folder and the reason",
      typeof problem === "object" && problem !== null && problem.folder.startsWith(dataDir) && problem.reason.length > 0,
      JSON.stringify(problem),
    );
    check("the session still reads every setting", (await readsBack(driver)) === true, String(await readsBack(driver)));
    check("app.db stays in place", existsSync(path.join(folder, "app.db")) && quarantined().length === 0, String(quarantined()));

    driver = await restart(() => rmSync(filler));
    check("with room again the problem is gone", (await problemOf(driver)) === null);
    check("every setting reads back after space returns", (await readsBack(driver)) === true, String(await readsBack(driver)));
    check("nothing was moved aside", quarantined().length === 0, String(quarantined()));
  },
  { dataDir: mountSmallDisk },
);
