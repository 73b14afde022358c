// e2e-timeout: 420
// The real program with nothing to talk to: signed in once while the fake
// backend answers, then started again with the backend off its port and
// every other service (match data, game assets, replays, the party and
// board-game sockets) at a loopback port nobody listens on. Each page says
// what it cannot show instead of showing something false: the header keeps
// the stored name, the settings card reads "Deadlock not running" without
// a game, the party finder shows its socket's error and next try, the board
// game disables play, and the current match page shows both teams from the
// game at once with one notice beside them. The backend then comes back:
// the frame's notice goes and the ranks fill in. Every page is shot at
// 1536 x 864.
//   node offline.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { createRequire } from "node:module";
import net from "node:net";
import path from "node:path";

import { invokeInPage, runSession, signIn, waitFor } from "./harness.mjs";
import { homeSeed, LOCAL } from "./home_seed.mjs";
import { lobbyRoutes } from "./lobby_seed.mjs";

// A loopback service that is down: its port stays ours for the whole test
// (a port let go is anyone's under a parallel test run) and every
// connection to it is dropped as it is made.
const closedPort = await new Promise((resolve, reject) => {
  const server = net.createServer((socket) => socket.destroy());
  server.on("error", reject);
  server.listen(0, "127.0.0.1", () => resolve(server.address().port));
  server.unref();
});
const CLOSED = `http://127.0.0.1:${closedPort}`;

// No game data is stored or served before the backend goes: the page meets
// a catalogue it cannot load.
const seed = homeSeed();
delete seed.settings.catalog;
const routes = lobbyRoutes();
const CATALOG_ROUTES = Object.fromEntries(Object.entries(routes).filter(([key]) => key.startsWith("/info/")));
for (const key of Object.keys(CATALOG_ROUTES)) delete routes[key];

await runSession(
  async ({ driver: first, check, backend, game, shot, restart }) => {
    const { By } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    let driver = first;
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const click = async (selector) => (await driver.findElement(By.css(selector))).click();
    const text = (selector) => script(`return document.querySelector(arguments[0])?.textContent ?? null`, selector);
    const texts = (selector) => script(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)`, selector);
    const count = (selector) => script(`return document.querySelectorAll(arguments[0]).length`, selector);
    const route = () => script(`return document.querySelector("[data-route]")?.dataset.route ?? ""`);
    const tab = (id) => click(`[data-track-id="desktop.nav.tab.${id}"]`);
    const headerButton = (label) => click(`.account-section button[aria-label="${label}"]`);
    const noticeLine = (service) => text(`.connection-notice__line[data-service="${service}"]`);

    await waitFor("the signed-out home page", () => script(`return !!document.querySelector(".home-page--signed-out")`), 30000);
    await signIn({ driver, backend }, LOCAL);

    // The next start finds no backend.
    driver = await restart(() => backend.pause());
    const size = await driver.manage().window().getRect();
    check("the window is 1536 x 864", size.width === 1536 && size.height === 864, JSON.stringify(size));
    await waitFor("the signed-in home page", () => script(`return !!document.querySelector(".account-section__name")`), 30000);
    await waitFor("the stored name in the header", async () => (await text(".account-section__name")) === LOCAL.name, 15000)
      .catch(() => {});
    check("the header shows the stored name", (await text(".account-section__name")) === LOCAL.name,
      String(await text(".account-section__name")));
    check("no account id stands in for a name",
      !(await texts(".account-section, .home-page")).some((t) => t.includes(LOCAL.accountId)),
      JSON.stringify(await texts(".recent-match-card .player-name, .account-section__name")));
    await waitFor("the frame's notice for the backend", async () => (await noticeLine("backend")) !== null, 30000).catch(() => {});
    check("the frame says the backend cannot be reached and retries by itself",
      /^Quillmarsh cannot be reached \(since .+\): .+ It retries by itself\.$/.test((await noticeLine("backend")) ?? ""),
      String(await noticeLine("backend")));
    await shot("e2e-offline-home");

    // No game runs: not running, not an error.
    await headerButton("Settings");
    await waitFor("the settings page", async () => (await route()) === "/settings", 10000);
    await waitFor("the game connection card's answer", async () => (await text(".connection-card__message")) !== "Checking status...",
      15000).catch(() => {});
    const card = await script(`const card = document.querySelector(".connection-card");
      return card ? { status: card.dataset.status, text: card.textContent } : null`);
    check("the settings card says Deadlock is not running, not an error",
      card?.status === "unknown" && card.text.includes("Deadlock not running") && !card.text.includes("process not found"),
      JSON.stringify(card));
    // The frame's notices take room above the page: the tab list and the
    // card still show whole, in no box of their own that scrolls.
    const cardCut = await script(`const card = document.querySelector(".connection-card");
      if (!card) return "no card";
      const c = card.getBoundingClientRect();
      for (let box = card.parentElement; box && box !== document.body; box = box.parentElement) {
        if (box.classList.contains("frame-main")) break;
        const b = box.getBoundingClientRect();
        if (getComputedStyle(box).overflowY !== "visible" && c.bottom > b.bottom + 1) return "cut off by " + box.className;
      }
      return c.bottom > innerHeight + 1 ? "below the window" : null;`);
    check("the settings card shows whole beside the frame's notices", cardCut === null, String(cardCut));
    await shot("e2e-offline-settings");

    await headerButton("Match Ingestion");
    await waitFor("the ingest page", async () => (await route()) === "/ingest", 10000);
    await shot("e2e-offline-ingest");

    await click(".account-section__quests");
    await waitFor("the quests panel's answer", async () => (await count(".quests-panel .quests-built-in, .quests-panel [role=alert]")) > 0,
      15000).catch(() => {});
    const quests = await text(".quests-panel");
    check("the quests panel says what it shows instead of an empty list",
      (await count(".quests-panel .quests-built-in, .quests-panel [role=alert]")) > 0 && !/No quests yet/.test(quests ?? ""),
      String(quests));
    await shot("e2e-offline-quests");
    await script(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))`);
    await waitFor("the quests panel closed", async () => (await count(".quests-panel")) === 0, 5000).catch(() => {});
    if ((await count(".quests-panel")) > 0) await click(".account-section__quests");

    await tab("highlights");
    await waitFor("the highlights page", async () => (await route()) === "/highlights", 10000);
    await shot("e2e-offline-highlights");

    // The party finder's socket cannot connect: the page says so, with the
    // time of the next try, within 10 s.
    await tab("lfg");
    const opened = Date.now();
    await waitFor("the party finder's error", async () => (await count(".lfg-link-trouble")) > 0, 10000).catch(() => {});
    const trouble = await text(".lfg-link-trouble");
    check("the party finder shows its socket's error within 10 s", trouble !== null && Date.now() - opened <= 10500,
      `${trouble} after ${Date.now() - opened} ms`);
    check("it names the next try or that it retries",
      /Could not reach the party service.*(Next try at \d|Trying again)/.test(trouble ?? "") || /Still trying/.test(trouble ?? ""),
      String(trouble));
    await waitFor("the next try's time", async () => /Next try at/.test((await text(".lfg-link-trouble")) ?? ""), 10000).catch(() => {});
    await shot("e2e-offline-lfg");

    await tab("other");
    await waitFor("the board game's trouble", async () => (await count(".c4-link-trouble")) > 0, 15000).catch(() => {});
    const board = await script(`return {
      text: document.querySelector(".c4-link-trouble")?.textContent ?? null,
      create: [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Create")?.disabled ?? null }`);
    check("four-in-a-row says why and disables play", board.text?.includes("Play is off") && board.create === true, JSON.stringify(board));
    await shot("e2e-offline-other");

    await tab("lobby");
    await waitFor("the current match page", async () => (await route()) === "/lobby", 10000);
    await shot("e2e-offline-lobby-no-game");

    // The game, into a match: the roster comes from the game, at once.
    const running = await game.start("hideout");
    await running.step("mode normal unranked");
    await waitFor("the hideout in the live state", async () => (await invokeInPage(driver, "get_live")).value?.attached === true, 60000);
    await waitFor("the page in the hideout", async () => (await texts(".lobby-panel .panel__title")).join() === "Party & Friends", 20000)
      .catch(() => {});
    await shot("e2e-offline-lobby-hideout");
    await running.step("phase match");
    let live = null;
    await waitFor("the match in the live state", async () => {
      live = (await invokeInPage(driver, "get_live")).value;
      return (live?.players ?? []).filter((p) => p.slot >= 0).length >= 12;
    }, 30000);
    const firstSeq = Number(live.seq);
    const seated = live.players.filter((p) => p.slot >= 0).map((p) => p.name).sort();
    const shownNames = async () => (await texts(".lobby-team .lobby-row .lobby-row__career .career-line__name")).sort();
    // Two ticks after the first snapshot that held them, every player shows.
    await waitFor("every player by name, or two more ticks", async () => {
      if (JSON.stringify(await shownNames()) === JSON.stringify(seated)) return true;
      return Number((await invokeInPage(driver, "get_live")).value?.seq) >= firstSeq + 2;
    }, 30000);
    check("the page shows all players by name within two ticks", JSON.stringify(await shownNames()) === JSON.stringify(seated),
      `${JSON.stringify(await shownNames())} vs ${JSON.stringify(seated)}`);
    check("the failed read never hides the roster", (await text(".lobby-page")).includes("Error Loading Data") === false);
    const early = (await text(".lobby-teams")) ?? "";
    check("no row reads Unranked, No PP or no hero data while its profile loads", !/Unranked|No PP|No data on this hero/.test(early),
      early.slice(0, 300));
    await waitFor("the data notice", async () => (await texts(".lobby-data-notice")).join().includes("Player data could not be read"),
      30000).catch(() => {});
    const notice = await texts(".lobby-data-notice");
    check("one notice beside the teams says what is not available",
      notice.length === 1 && notice[0].includes("Player data could not be read") && notice[0].includes("Game data could not be loaded"),
      JSON.stringify(notice));
    const lobbyText = (await text(".lobby-teams")) ?? "";
    check("no rank reads Unranked or No PP while none could be read",
      !/Unranked|No PP|No data on this hero/.test(lobbyText) && (await count(".lobby-row .rank-unavailable:not(.rank-pending)")) >= 22,
      `${await count(".lobby-row .rank-unavailable")} dashes; ${lobbyText.slice(0, 200)}`);
    await shot("e2e-offline-lobby-match");

    // The backend comes back: the page's own retry reaches it, the notice
    // goes and the ranks fill in.
    for (const [key, reply] of Object.entries(CATALOG_ROUTES)) backend.route(key, reply);
    await backend.resume();
    await waitFor("the ranks", async () => (await count(".lobby-row .rank-unavailable")) === 0, 120000).catch(() => {});
    check("the ranks fill in", (await count(".lobby-row .rank-unavailable")) === 0 &&
      (await count(".lobby-team .lobby-row .dual-rank .rank-badge")) >= 22,
      `${await count(".lobby-row .rank-unavailable")} dashes, ${await count(".lobby-team .lobby-row .dual-rank .rank-badge")} badges`);
    await waitFor("the backend's notice to go", async () => (await noticeLine("backend")) === null, 20000).catch(() => {});
    check("the frame's backend notice goes with the next success", (await noticeLine("backend")) === null, String(await noticeLine("backend")));
    check("the page's profile notice goes", !(await texts(".lobby-data-notice")).some((t) => t.includes("Player data could not be read")),
      JSON.stringify(await texts(".lobby-data-notice")));
    check("the win chances show", (await count(".win-chance")) === 2, String(await count(".win-chance")));
    await shot("e2e-offline-back");
  },
  {
    backend: routes,
    dataDir: seed,
    env: {
      QUILLMARSH_MATCH_DATA_BASE: CLOSED,
      QUILLMARSH_GAME_ASSETS_BASE: CLOSED,
      QUILLMARSH_REPLAY_HOST: `127.0.0.1:${closedPort}`,
      QUILLMARSH_SITE_ORIGIN: CLOSED,
    },
  },
);
