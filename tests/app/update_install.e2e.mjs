// An update end to end, in the real program under Xvfb: a build that differs
// from the product only in its release-signing key, started from an install
// folder of its own with the install marker, checks a loopback update host,
// downloads and stages the signed archive, and installs it when asked. The
// folders swap, the new program (a script that writes down its arguments)
// starts with the old one's arguments, and the old run leaves no session
// marker but the pending-update marker for the next start. (The release's
// program answers --version, which the install asks before the swap.)
//   QM_RELEASE_SECRET_KEY=<minisign secret key of that build>
//   node update_install.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { execFileSync } from "node:child_process";
import {
  chmodSync,
  copyFileSync,
  existsSync,
  linkSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import http from "node:http";
import path from "node:path";

import { invokeInPage, runSession, waitFor } from "../e2e/harness.mjs";

const PROGRAM = "quillmarsh-rarivuzaz";
const VERSION = "1.0.5";
const ARCHIVE = `quillmarsh-companion-${VERSION}-linux-x86_64.tar.gz`;
const secretKey = process.env.QM_RELEASE_SECRET_KEY;

// minisign's signature file for `file`.
const sign = (file) => {
  execFileSync("minisign", ["-S", "-s", secretKey, "-m", file, "-x", `${file}.minisig`], { stdio: "ignore" });
  return readFileSync(`${file}.minisig`);
};

let root;
let install;

async function installs({ driver, check, dataDir }) {
  const status = async () => (await invokeInPage(driver, "update_status_get")).value;
  const checked = await invokeInPage(driver, "update_check");
  check("the check answers at once", checked.ok && checked.value === null, JSON.stringify(checked));
  await waitFor("the staged release", async () => (await status()).state === "ready");
  const ready = await status();
  check("the release is staged", ready.version === VERSION, JSON.stringify(ready));

  // The call never answers: the process is replaced. The script returns
  // before the call goes out; on a slow machine even that answer may be lost
  // with the page, and the checks below tell what happened.
  await driver
    .executeScript(`setTimeout(() => window.__QM__.invoke("update_install", {}), 500); return true;`)
    .catch(() => {});
  const startedWith = path.join(install, "started-with");
  await waitFor("the new program", () => existsSync(startedWith));
  check("the new program starts with the same arguments", readFileSync(startedWith, "utf8") === "--automation\n",
    JSON.stringify(readFileSync(startedWith, "utf8")));

  const folders = readdirSync(root, { withFileTypes: true })
    .filter((entry) => entry.isDirectory() && entry.name.startsWith("quillmarsh"))
    .map((entry) => entry.name)
    .sort();
  check("the folders swapped", JSON.stringify(folders) === JSON.stringify(["quillmarsh", "quillmarsh.old-1.0.4"]),
    JSON.stringify(folders));
  check("the install folder holds the release", readFileSync(path.join(install, PROGRAM), "utf8").startsWith("#!/bin/sh"));
  check("the old folder holds the program that ran",
    readFileSync(path.join(root, "quillmarsh.old-1.0.4", PROGRAM)).subarray(1, 4).toString() === "ELF");

  const logs = path.join(dataDir, "quillmarsh-companion", "logs");
  check("the old run left no session marker", !existsSync(path.join(logs, "session.active")));
  const stored = execFileSync("sqlite3", [
    path.join(dataDir, "quillmarsh-companion", "app.db"),
    "SELECT value FROM settings WHERE key = 'pending_update'",
  ]).toString().trim();
  const marker = JSON.parse(stored || "null");
  check(
    "the pending-update marker waits for the next start",
    marker?.target === VERSION && marker?.from === "1.0.4" && Number.isInteger(marker?.ts) && marker.ts > 0 &&
      /^\{"target":"1\.0\.5","from":"1\.0\.4","ts":\d+\}$/.test(stored),
    stored,
  );
}

await runSession(
  async (session) => {
    try {
      await installs(session);
    } finally {
      if (root) rmSync(root, { recursive: true, force: true });
    }
  },
  {
    setup: async ({ program, artifacts }) => {
      if (!secretKey) throw new Error("QM_RELEASE_SECRET_KEY names the test build's signing key");
      mkdirSync(artifacts, { recursive: true });
      // Beside the build, so the program can be linked rather than copied.
      root = mkdtempSync(path.join(artifacts, "install-"));
      install = path.join(root, "quillmarsh");
      mkdirSync(install);
      try {
        linkSync(program, path.join(install, PROGRAM));
      } catch {
        copyFileSync(program, path.join(install, PROGRAM));
      }
      writeFileSync(path.join(install, ".quillmarsh-install"), "");

      const release = path.join(root, "release");
      mkdirSync(release);
      // Written aside and renamed, so the test never reads a file the shell
      // has created but not yet filled.
      writeFileSync(path.join(release, PROGRAM),
        `#!/bin/sh\n[ "$1" = --version ] && { echo 'quillmarsh-companion ${VERSION}'; exit 0; }\nd="$(dirname "$0")"\nprintf '%s\\n' "$@" > "$d/started-with.part" && mv "$d/started-with.part" "$d/started-with"\n`);
      chmodSync(path.join(release, PROGRAM), 0o755);
      writeFileSync(path.join(release, ".quillmarsh-install"), "");
      const archive = path.join(root, ARCHIVE);
      execFileSync("tar", ["-czf", archive, "-C", release, "."]);
      const archiveSignature = sign(archive).toString("base64");

      const server = http.createServer();
      await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
      const origin = `http://127.0.0.1:${server.address().port}`;
      const feed = path.join(root, "latest.json");
      writeFileSync(feed, JSON.stringify({
        version: VERSION,
        notes: `Release ${VERSION}`,
        pub_date: "2024-05-01T12:00:00Z",
        platforms: { "linux-x86_64": { url: `${origin}/releases/${ARCHIVE}`, signature: archiveSignature } },
      }));
      sign(feed);
      const files = {
        "/rarivuzaz/latest.json": feed,
        "/rarivuzaz/latest.json.minisig": `${feed}.minisig`,
        [`/releases/${ARCHIVE}`]: archive,
      };
      server.on("request", (req, res) => {
        const file = files[req.url];
        if (!file) {
          res.writeHead(404).end();
          return;
        }
        res.writeHead(200).end(readFileSync(file));
      });
      server.unref();
      return { program: path.join(install, PROGRAM), env: { QUILLMARSH_UPDATE_URL: `${origin}/rarivuzaz/latest.json` } };
    },
  },
);
