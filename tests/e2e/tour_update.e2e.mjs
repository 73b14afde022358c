// e2e-program: testkey
// e2e-timeout: 240
// The first-run tour and the update prompt in the real program. From an
// empty app.db the tour opens at start; its quick start writes the
// highlight preferences; ArrowRight walks the eleven steps over their pages
// with the dimmed layer cut out around each target; Escape ends it for good.
// Then the fake backend, as the update host, offers a signed 1.0.5: a check
// stages it and the update card shows, hides while the fake game runs and
// comes back after; "Update now" reaches the real install, which refuses in
// the build folder, and the program runs on; "Skip" hides the card for the
// rest of the page's life, a later check included.
//   QM_RELEASE_SECRET_KEY=<minisign secret key of the test build>
//   node tour_update.e2e.mjs <test-key program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";

import { invokeInPage, runSession, settle, waitFor } from "./harness.mjs";
import { BACKEND_ROUTES, storedPreferences } from "./home_seed.mjs";

const VERSION = "1.0.5";
const NOTES = "Faster match ingestion and a calmer tour.";
const ARCHIVE = `quillmarsh-companion-${VERSION}-linux-x86_64.tar.gz`;
const secretKey = process.env.QM_RELEASE_SECRET_KEY;
if (!secretKey) throw new Error("QM_RELEASE_SECRET_KEY names the test build's signing key");

// The release: an archive of a program folder, signed; the feed that names
// it is signed when it is first asked for, since it holds the host's address.
const work = mkdtempSync(path.join(tmpdir(), "qm-e2e-release-"));
const sign = (file) => {
  execFileSync("minisign", ["-S", "-s", secretKey, "-m", file, "-x", `${file}.minisig`], { stdio: "ignore" });
  return readFileSync(`${file}.minisig`);
};
mkdirSync(path.join(work, "release"));
writeFileSync(path.join(work, "release", "quillmarsh-rarivuzaz"), "#!/bin/sh\nexit 0\n", { mode: 0o755 });
writeFileSync(path.join(work, "release", ".quillmarsh-install"), "");
const archive = path.join(work, ARCHIVE);
execFileSync("tar", ["-czf", archive, "-C", path.join(work, "release"), "."]);
const archiveSignature = sign(archive).toString("base64");
const feeds = new Map();
function feedFor(host) {
  if (!feeds.has(host)) {
    const file = path.join(work, `latest-${feeds.size}.json`);
    writeFileSync(file, JSON.stringify({
      version: VERSION,
      notes: NOTES,
      pub_date: "2024-05-01T12:00:00Z",
      platforms: { "linux-x86_64": { url: `http://${host}/releases/${ARCHIVE}`, signature: archiveSignature } },
    }));
    feeds.set(host, { body: readFileSync(file), signature: sign(file) });
  }
  return feeds.get(host);
}
process.on("exit", () => rmSync(work, { recursive: true, force: true }));

const STEPS = [
  ["welcome", "/"], ["nav-tabs", "/"], ["lobby", "/lobby"], ["highlights", "/highlights"],
  ["highlights-gallery", "/highlights"], ["highlights-editor", "/highlights"], ["lfg", "/lfg"],
  ["lfg-modes", "/lfg"], ["connect4", "/other"], ["connect4-modes", "/other"], ["complete", "/"],
];

await runSession(
  async ({ driver, check, dataDir, game, shot, jsProblems, sessionLog }) => {
    const { Key } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const route = () => script(`return document.querySelector(".frame-main [data-route]")?.dataset.route ?? ""`);
    // The step shown, once its card is there and no change is under way.
    const shownStep = () => script(`const layer = document.querySelector(".tour-layer");
      const card = layer?.querySelector(".tour-card");
      return card && !card.classList.contains("is-fading") ? layer.dataset.step : null`);
    const press = (key) => driver.actions().sendKeys(key).perform();
    const updateCard = () => script(`return document.querySelector(".update-prompt")?.textContent ?? null`);
    const status = async () => (await invokeInPage(driver, "update_status_get")).value;

    // The tour opens by itself on a first start.
    await waitFor("the welcome card", async () => (await shownStep()) === "welcome", 30000).catch(() => {});
    check("the tour opens at the first start", (await shownStep()) === "welcome");
    check("the body counts a modal layer", await script(`return document.body.classList.contains("modal-open")`));
    check("the welcome card has the focus",
      await script(`return document.querySelector(".tour-card")?.contains(document.activeElement) === true`));

    // Quick start: Auto Highlights on, then off again for the game below.
    const flip = () => script(`document.querySelector(".quick-start__switch--highlights").click()`);
    await waitFor("the quick start", () => script(`return !!document.querySelector(".quick-start__switch--highlights")`), 10000);
    await flip();
    // The five writes go one after another; the last of them is Assists off.
    await waitFor("highlights on in app.db", () => {
      const highlights = storedPreferences(dataDir)?.highlights;
      return highlights?.enabled === true && highlights?.captureAssists === false;
    }, 10000).catch(() => {});
    const on = storedPreferences(dataDir)?.highlights ?? {};
    check("Auto Highlights writes highlights.enabled and autoCaptureEnabled",
      on.enabled === true && on.autoCaptureEnabled === true, JSON.stringify(on));
    check("and Kills on, Deaths and Assists off",
      on.captureKills === true && on.captureDeaths === false && on.captureAssists === false, JSON.stringify(on));
    check("the sub-switches show while it is on",
      (await script(`return [...document.querySelectorAll(".quick-start__subs .quick-start__label")].map((l) => l.textContent).join()`))
        === "Kills,Deaths,Assists");
    // In the first seconds of a session the engine's screenshots still show
    // the window's first paint; only the picture waits for that to pass.
    await new Promise((r) => setTimeout(r, 2500));
    await shot("e2e-tour-welcome");
    await flip();
    // The writes go one after another here too: it waits for both.
    await waitFor("highlights off in app.db", () => {
      const highlights = storedPreferences(dataDir)?.highlights;
      return highlights?.enabled === false && highlights?.autoCaptureEnabled === false;
    }, 10000).catch(() => {});
    check("a second flip writes it off", storedPreferences(dataDir)?.highlights?.autoCaptureEnabled === false);

    // ArrowRight through the steps, each on its page.
    for (const [index, [id, path_]] of STEPS.entries()) {
      if (index > 0) {
        await press(Key.ARROW_RIGHT);
        // A step whose target never appears shows after 3 s, centred. The
        // step's page may settle a moment after its card on a loaded machine.
        await waitFor(`step ${id}`, async () => (await shownStep()) === id && (await route()) === path_, 8000)
          .catch(() => {});
      }
      check(`step ${index + 1} (${id}) shows on ${path_}`, (await shownStep()) === id && (await route()) === path_,
        `${await shownStep()} on ${await route()}`);
      // Every settled step dims the whole window at full strength, and frames
      // its target when it has one.
      await waitFor(`step ${id} at full dimming`, () => script(`return !document.querySelector(".tour-dim.is-faint")`), 5000)
        .catch(() => {});
      const dim = await script(`const dim = document.querySelector(".tour-dim");
        const box = dim?.getBoundingClientRect();
        return { covers: !!box && box.left <= 0 && box.top <= 0 && box.right >= innerWidth && box.bottom >= innerHeight,
                 opacity: dim ? getComputedStyle(dim).opacity : null,
                 shade: dim?.querySelector(".tour-dim__shade")?.getAttribute("d")?.startsWith(\`M0 0H\${innerWidth}V\${innerHeight}\`) ?? false,
                 cut: dim?.dataset.cutout ?? "", framed: !!dim?.querySelector(".tour-dim__frame") };`);
      check(`step ${index + 1} (${id}) dims the window, framing its target`,
        dim.covers && dim.opacity === "1" && dim.shade && dim.framed === (dim.cut !== ""), JSON.stringify(dim));
      if (id === "lobby") {
        const geometry = await script(`const tab = document.querySelector('[data-track-id="desktop.nav.tab.lobby"]').getBoundingClientRect();
          return { tab: [tab.left - 4, tab.top - 4, tab.width + 8, tab.height + 8],
                   cut: document.querySelector(".tour-dim").dataset.cutout.split(",").map(Number),
                   counter: document.querySelector(".tour-card__counter").textContent };`);
        check("the Lobby step's cut-out is the tab grown by 4 px",
          geometry.cut.length === 4 && geometry.cut.every((v, i) => Math.abs(v - geometry.tab[i]) < 0.5), JSON.stringify(geometry));
        check("the counter reads 3 / 11", geometry.counter === "3 / 11", geometry.counter);
        await shot("e2e-tour-lobby");
      }
      if (id === "lfg-modes") await shot("e2e-tour-lfg-modes");
    }
    check("the last step says Done",
      (await script(`return document.querySelector(".tour-card__primary")?.textContent`)) === "Done");
    await shot("e2e-tour-complete");

    await press(Key.ESCAPE);
    await waitFor("the tour to close", () => script(`return !document.querySelector(".tour-layer")`), 5000).catch(() => {});
    check("Escape closes the tour", await script(`return !document.querySelector(".tour-layer")`));
    // The updater's own scheduled check may stage the release while a slow
    // machine is still in the tour; its card is a modal of its own.
    const layer = await script(`return { open: document.body.classList.contains("modal-open"),
                                         update: !!document.querySelector(".update-prompt") }`);
    check("the modal layer is gone with it", !layer.open || layer.update, JSON.stringify(layer));
    await waitFor("ftueCompleted in app.db", () => storedPreferences(dataDir)?.general?.ftueCompleted === true, 10000).catch(() => {});
    check("app.db holds general.ftueCompleted true", storedPreferences(dataDir)?.general?.ftueCompleted === true,
      JSON.stringify(storedPreferences(dataDir)?.general));

    await driver.navigate().refresh();
    await waitFor("the frame again", () =>
      script(`return !!document.querySelector(".companion-frame .header-row")`).catch(() => false), 30000);
    await waitFor("the account section", () => script(`return !!document.querySelector(".account-section")`), 10000).catch(() => {});
    await new Promise((r) => setTimeout(r, 2000));
    check("a reload shows no tour", await script(`return !document.querySelector(".tour-layer")`));

    // The update: checked, staged, offered. The program's own first check,
    // 30 s after start, hides the card for as long as it runs: the steps
    // below begin once it is over, and then wait for the test's own check.
    const count = (line) => sessionLog().split(line).length - 1;
    await waitFor("the program's own first check", async () =>
      count("updater: endpoint overridden") >= 1 && (await status())?.state !== "checking", 60000).catch(() => {});
    const stagedBefore = count("updater: v1.0.5 staged");
    const checked = await invokeInPage(driver, "update_check");
    check("update_check answers at once", checked.ok, JSON.stringify(checked));
    await waitFor("the staged release", async () =>
      count("updater: v1.0.5 staged") > stagedBefore && (await status())?.state === "ready", 60000).catch(() => {});
    check("the release is staged", (await status())?.version === VERSION, JSON.stringify(await status()));
    await waitFor("the update card", async () => (await updateCard()) !== null, 10000).catch(() => {});
    const card = (await updateCard()) ?? "";
    check("the update card offers the version with its notes",
      card.includes(`Quillmarsh Rarivuzaz v${VERSION} is ready. Would you like to install it now?`) && card.includes(NOTES), card);
    check("Update now has the focus", (await script(`return document.activeElement?.textContent`)) === "Update now");
    await shot("e2e-update-card");

    // The game running hides it; its end brings it back. Each wait is for
    // the program to see the game's change first.
    const attached = async () => (await invokeInPage(driver, "get_live")).value?.attached === true;
    await game.start("hideout");
    await waitFor("the program to see the game", attached, 30000).catch(() => {});
    await waitFor("the card to hide", async () => (await updateCard()) === null, 30000).catch(() => {});
    check("the card hides while the game runs", (await attached()) && (await updateCard()) === null);
    await game.end();
    await waitFor("the program to see the game end", async () => !(await attached()), 30000).catch(() => {});
    await waitFor("the card again", async () => (await updateCard()) !== null, 30000).catch(() => {});
    check("the card comes back when the game ends", (await updateCard()) !== null);

    // Update now: the real install refuses in the build folder.
    await script(`[...document.querySelectorAll(".update-prompt button")].find((b) => b.textContent === "Update now").click()`);
    const refusal = () => script(`return document.querySelector(".update-prompt")?.dataset.installRefusal ?? null`);
    await waitFor("the install's answer", async () => (await refusal()) !== null, 10000).catch(() => {});
    check("Update now reaches update_install, which refuses outside an install folder",
      (await refusal()) === "this installation is managed by the system; update it there", String(await refusal()));
    const alive = await invokeInPage(driver, "get_status");
    check("the program runs on", alive.ok, JSON.stringify(alive));
    check("the card stays open", (await updateCard()) !== null);

    // Skip, then another check that turns ready again.
    await script(`[...document.querySelectorAll(".update-prompt button")].find((b) => b.textContent === "Skip").click()`);
    await waitFor("the card to go", async () => (await updateCard()) === null, 5000).catch(() => {});
    check("Skip hides the card", (await updateCard()) === null);
    // The ready statuses the page receives, as the card's own listener does.
    await driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; window.__readyHeard = 0;
      window.__QM__.listen("update_status", (s) => { if (s?.state === "ready") window.__readyHeard += 1; })
        .then(() => done(true), () => done(false));`);
    await invokeInPage(driver, "update_check");
    await waitFor("a checking state", async () => (await status())?.state !== "ready", 10000).catch(() => {});
    await waitFor("ready again", async () => (await status())?.state === "ready", 60000).catch(() => {});
    check("a later check turns ready again", (await status())?.state === "ready", JSON.stringify(await status()));
    // The page has the ready status, rendered: a card it brought back would show by now.
    await waitFor("the ready status in the page", () => script(`return window.__readyHeard >= 1`), 10000);
    await settle(driver);
    check("and the skipped card stays hidden", (await updateCard()) === null);
    check("no modal layer is left", !(await script(`return document.body.classList.contains("modal-open")`)));
    await shot("e2e-update-skipped");

    check("no js problems", jsProblems().length === 0, jsProblems().join("\n"));
  },
  {
    dataDir: { firstRun: true },
    backend: {
      ...BACKEND_ROUTES,
      "/rarivuzaz/latest.json": (request) => feedFor(request.headers.host).body,
      "/rarivuzaz/latest.json.minisig": (request) => feedFor(request.headers.host).signature,
      [`/releases/${ARCHIVE}`]: readFileSync(archive),
    },
    env: ({ backend }) => ({ QUILLMARSH_UPDATE_URL: `${backend.origin}/rarivuzaz/latest.json` }),
  },
);
