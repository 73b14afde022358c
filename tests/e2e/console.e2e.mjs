// e2e-timeout: 300
// The developer console in the real program beside the fake game's
// twelve-player match: the stored flag set through the page turns the face
// over at the reload, and full detail brings every player's modifiers into
// the live tables. The drawer logs the program's own records and the two
// reader actions, the walk report fills, the lobby tab reads the fake
// game's party and lobby, the field recorder grows field-log.jsonl while
// the game ticks, and "Export" saves the whole ring into the download
// folder that user-dirs.dirs names. A second start on the same data folder
// opens the console at once; clearing the flag brings the normal frame.
//   node console.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

import { invokeInPage, runSession, waitFor } from "./harness.mjs";
import { lobbyRoutes } from "./lobby_seed.mjs";

const HOME = process.env.HOME;
const DOWNLOADS = path.join(HOME, "Console Downloads");
const EXPORT = path.join(DOWNLOADS, "quillmarsh-debug-log.json");

await runSession(
  async ({ driver, check, dataDir, sessionLog, shot, jsProblems, restart }) => {
    const { By } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const click = async (selector) => (await driver.findElement(By.css(selector))).click();
    const clickText = (selector, text) =>
      script(
        `const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]);
         if (el) el.click(); return !!el;`,
        selector,
        text,
      );
    const text = (selector) => script(`return document.querySelector(arguments[0])?.textContent ?? ""`, selector);
    const texts = (selector) => script(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)`, selector);
    const logLines = () => texts(".dc-log__line");

    await waitFor("the companion frame", () => script(`return !!document.querySelector(".companion-frame")`), 60000);
    await script(`localStorage.setItem("quillmarsh-dev-mode", "1"); setTimeout(() => location.reload(), 0);`);
    await waitFor("the console after the reload", () => script(`return !!document.querySelector(".dc-frame")`), 30000);
    check("the console replaces the frame", !(await script(`return !!document.querySelector(".companion-frame")`)));

    // Full detail: every seated player's snapshot carries its modifiers.
    await waitFor("the attach", () => text(".dc-topbar__state").then((t) => t === "ATTACHED"), 60000);
    await waitFor("modifiers in the live snapshot", async () => {
      const live = await invokeInPage(driver, "get_live");
      return live.ok && (live.value?.players ?? []).length > 0 && live.value.players.every((p) => Array.isArray(p.modifiers));
    }, 20000).catch(() => {});
    const live = (await invokeInPage(driver, "get_live")).value;
    const withModifiers = (live?.players ?? []).filter((p) => Array.isArray(p.modifiers));
    check("live_detail_set true gives every player the modifier fields",
      withModifiers.length === (live?.players ?? []).length && withModifiers.length >= 11,
      `${withModifiers.length} of ${(live?.players ?? []).length}`);
    await waitFor("the team tables", async () => (await texts(".dc-roster__row")).length >= 11, 20000).catch(() => {});
    check("the two teams list the match's players", (await texts(".dc-roster__row")).length >= 11,
      String((await texts(".dc-roster__row")).length));
    const local = live?.players?.find((p) => p.is_local);
    await script(`document.querySelector(".dc-roster__row.is-local")?.click()`);
    await waitFor("the local player's detail", () => script(`return !!document.querySelector(".dc-roster__detail")`), 5000)
      .catch(() => {});
    const detail = await text(".dc-roster__detail");
    check("a row opens its detail with the modifiers",
      detail.includes(`modifiers (${local?.modifiers?.length ?? -1})`) && (local?.modifiers?.length ?? 0) > 0 &&
        (await texts(".dc-roster__detail .dc-mod")).length === local.modifiers.length,
      detail.slice(0, 300));
    await shot("e2e-console-live");

    // The drawer: the program's own records, then the two reader actions.
    await click('button[title="Toggle the console (logs / walk report / recorder)"]');
    // A quiet program may log nothing between the reload and here, so the
    // reconnect is what brings the reader's own records into the ring.
    await clickText(".dc-button", "Reconnect");
    await waitFor("the reconnect entry", async () => (await logLines()).some((l) => l.includes("cmd:reconnect")), 30000)
      .catch(() => {});
    const ownTarget = (t) => !t.startsWith("cmd:") && !t.includes("quillmarsh_rarivuzaz_lib") && t.length > 0;
    await waitFor("the reader's records", async () => (await texts(".dc-log__target")).some(ownTarget), 30000)
      .catch(() => {});
    const targets = await texts(".dc-log__target");
    check("the logs show records of the program's own targets", targets.some(ownTarget), JSON.stringify(targets.slice(-5)));
    const reconnectLine = (await logLines()).find((l) => l.includes("cmd:reconnect")) ?? "";
    check("Reconnect adds a cmd:reconnect entry with the reply",
      /INFOcmd:reconnect.+/.test(reconnectLine), reconnectLine);
    check("the session log shows the detach", sessionLog().includes("detaching from game process"));
    await waitFor("the attach again", () => text(".dc-topbar__state").then((t) => t === "ATTACHED"), 60000).catch(() => {});
    await clickText(".dc-button", "Walk now");
    await waitFor("the walk entry", async () => (await logLines()).some((l) => l.includes("cmd:walk_now")), 15000).catch(() => {});
    await clickText(".dc-drawer__tab", "Walk report");
    await waitFor("the walk report", () => text(".dc-walk").then((t) => t.includes("total entities")), 15000).catch(() => {});
    const walk = await text(".dc-walk");
    check("Walk now fills the walk report", /ok GameRulesProxy/.test(walk) && /ok Controllers \(\d+\)/.test(walk) &&
      /total entities: [1-9]/.test(walk), walk.slice(0, 200));
    await shot("e2e-console-walk-report");

    // The lobby tab: the fake game's party and lobby.
    await click('[data-tab="lobby"]');
    // A scan that met the reader while it attached again finds nothing;
    // Refresh reads again, as the view's hint says.
    const inParty = () => text(".dc-lobby").then((t) => t.includes("IN PARTY / LOBBY"));
    await waitFor("the first read", () => text(".dc-lobby").then((t) => t.includes("Refresh")), 30000).catch(() => {});
    if (!(await inParty())) await clickText(".dc-button", "Refresh");
    await waitFor("the party and lobby", inParty, 30000).catch(() => {});
    const lobby = await text(".dc-lobby");
    check("Lobby shows the fake game's party", lobby.includes("IN PARTY / LOBBY") &&
      (await script(`return !!document.querySelector('[aria-label="Party"] .dc-members')`)), lobby.slice(0, 300));
    check("and its lobby", (await text('[aria-label="Lobby"]')).includes("38414171"), await text('[aria-label="Lobby"]'));
    await shot("e2e-console-lobby");

    // The field recorder while the match ticks.
    const fieldLog = path.join(dataDir, "quillmarsh-companion", "logs", "field-log.jsonl");
    const lines = () => (existsSync(fieldLog) ? readFileSync(fieldLog, "utf8").split("\n").filter(Boolean) : []);
    await clickText(".dc-drawer__tab", "Recorder");
    await waitFor("the recorder", () => script(`return !!document.querySelector(".dc-recorder__fields")`), 5000);
    await script(`
      const input = document.querySelector(".dc-recorder__fields");
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
      set.call(input, "kills");
      input.dispatchEvent(new Event("input", { bubbles: true }));`);
    await clickText(".dc-button", "Record fields");
    await waitFor("a few recorded ticks", () => lines().length >= 3, 30000).catch(() => {});
    const grown = lines();
    check("field-log.jsonl grows while the game ticks", grown.length >= 3, String(grown.length));
    check("each line holds the chosen field", grown.length > 0 && JSON.stringify(JSON.parse(grown[0])).includes("kills"),
      grown[0] ?? "");
    check("the recorder shows the file", (await text(".dc-recorder")).includes(`→ ${fieldLog}`), await text(".dc-recorder"));
    await script(`[...document.querySelectorAll(".dc-button")].find((b) => b.textContent.startsWith("Stop log"))?.click()`);
    await clickText(".dc-drawer__tab", "Logs");
    await waitFor("the stop entry", async () => (await logLines()).some((l) => l.includes("cmd:stop_recording")), 10000)
      .catch(() => {});
    const stopLine = (await logLines()).find((l) => l.includes("cmd:stop_recording")) ?? "";
    const stoppedAt = Number(/"lines":(\d+)/.exec(stopLine)?.[1] ?? -1);
    check("stop shows the line count", stoppedAt >= grown.length && stoppedAt === lines().length,
      `${stopLine} vs ${lines().length}`);

    // Export with a filter on: the file holds the whole ring.
    await script(`
      const input = document.querySelector('input[placeholder="filter…"]');
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
      set.call(input, "cmd:");
      input.dispatchEvent(new Event("input", { bubbles: true }));`);
    const shown = await text(".dc-log__count");
    await clickText(".dc-button", "Export");
    await waitFor("the exported file", () => existsSync(EXPORT), 15000).catch(() => {});
    let exported = null;
    await waitFor("the whole export", () => {
      try {
        exported = JSON.parse(readFileSync(EXPORT, "utf8"));
        return true;
      } catch {
        return false;
      }
    }, 10000).catch(() => {});
    const total = Number(shown.split("/")[1]);
    check("Export writes quillmarsh-debug-log.json into the download folder", Array.isArray(exported),
      JSON.stringify(existsSync(DOWNLOADS) ? readdirSync(DOWNLOADS) : []));
    check("it holds every ring entry, unfiltered", Array.isArray(exported) && exported.length >= total &&
      exported.some((e) => !e.target.startsWith("cmd:")) &&
      exported.every((e, i) => i === 0 || e.id === exported[i - 1].id + 1) &&
      exported.some((e) => e.target === "cmd:reconnect"),
      `${exported?.length} entries, ${shown} shown`);
    await waitFor("the shell's note of the download", () => sessionLog().includes(`download saved: ${EXPORT}`), 10000).catch(() => {});
    check("the shell logs where it saved the file", sessionLog().includes(`download saved: ${EXPORT}`));
    await clickText(".dc-button", "Export");
    await waitFor("a second export beside the first", () => existsSync(path.join(DOWNLOADS, "quillmarsh-debug-log-2.json")), 15000)
      .catch(() => {});
    check("a second export takes the next free name", existsSync(path.join(DOWNLOADS, "quillmarsh-debug-log-2.json")),
      JSON.stringify(readdirSync(DOWNLOADS)));
    await shot("e2e-console-logs");

    // The flag lives in the web view's data on disk.
    const again = await restart();
    await waitFor("the console at once", () => again.executeScript(`return !!document.querySelector(".dc-frame")`), 30000)
      .catch(() => {});
    check("a second session on the same data folder opens the console",
      await again.executeScript(`return !!document.querySelector(".dc-frame")`));
    await again.executeScript(`localStorage.setItem("quillmarsh-dev-mode", "0"); setTimeout(() => location.reload(), 0);`);
    await waitFor("the normal frame", () => again.executeScript(`return !!document.querySelector(".companion-frame")`), 30000)
      .catch(() => {});
    check("clearing the flag returns the normal frame",
      await again.executeScript(`return !!document.querySelector(".companion-frame") && !document.querySelector(".dc-frame")`),
      await again.executeScript(`return document.body.innerText.slice(0, 300) + " | " + localStorage.getItem("quillmarsh-dev-mode")`));
    await shot("e2e-console-normal-frame");
    check("no js problems", jsProblems().length === 0, jsProblems().join("\n"));
  },
  {
    game: "match",
    // The normal frame at the end reads the local account's player data.
    backend: lobbyRoutes(),
    setup: () => {
      // The download folder, as the desktop names it.
      const config = process.env.XDG_CONFIG_HOME || path.join(HOME, ".config");
      mkdirSync(config, { recursive: true });
      writeFileSync(path.join(config, "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="$HOME/Console Downloads"\n`);
      return {};
    },
  },
);
