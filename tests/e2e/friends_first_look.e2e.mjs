// e2e-timeout: 240
// Friends show soon after the game lists them. The current match page opens
// in the hideout before the game has laid its friends list: the worker's
// first sweep finds none, the panel says it is looking and offers Re-scan
// at once. The game then lays its list; without any click the friends
// show within one scan interval, not a minute later.
//   node friends_first_look.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { invokeInPage, runSession, signIn, waitFor } from "./harness.mjs";
import { LOCAL } from "./home_seed.mjs";
import { lobbyRoutes } from "./lobby_seed.mjs";

// One scan interval (20 s), and room for the scan itself on a loaded machine.
const SHOWN_WITHIN_MS = 30000;

await runSession(
  async ({ driver, check, backend, game, shot, sessionLog }) => {
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const texts = (selector) => script(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)`, selector);
    const rescan = () => script(`const b = document.querySelector(".lobby-panel .friends-rescan");
      return b ? { enabled: !b.disabled, title: b.title } : null`);
    const friendRows = ".friends-panel__group:last-child .friend-row .friend-row__name";

    await waitFor("the signed-out home page", () => script(`return !!document.querySelector(".home-page--signed-out")`), 30000);
    await signIn({ driver, backend }, LOCAL);
    const running = await game.start("hideout");
    await waitFor("the hideout in the live state", async () => (await invokeInPage(driver, "get_live")).value?.attached === true, 60000);

    await script(`document.querySelector('[data-track-id="desktop.nav.tab.lobby"]').click()`);
    await waitFor("the worker's first sweep", () => sessionLog().includes("friends: no friends list found yet"), 30000).catch(() => {});
    check("the first sweep finds no list yet", sessionLog().includes("friends: no friends list found yet"));
    check("the panel says it is looking", (await texts(".friends-panel__note")).includes("Looking for your friends…"),
      JSON.stringify(await texts(".friends-panel__note")));
    const offered = await rescan();
    check("Re-scan is offered while the worker looks", offered?.enabled === true, JSON.stringify(offered));

    const laid = await running.step("friends-list");
    check("the scenario lays the friends list", laid.includes("friends list"), laid);
    const since = Date.now();
    await waitFor("the friends", async () => (await texts(friendRows)).length >= 2, SHOWN_WITHIN_MS + 30000).catch(() => {});
    const took = Date.now() - since;
    const names = (await texts(friendRows)).sort();
    check(`the friends show within one scan interval of the list, without a click (${took} ms)`,
      JSON.stringify(names) === JSON.stringify(["Alice", "Carol"]) && took <= SHOWN_WITHIN_MS, `${JSON.stringify(names)} after ${took} ms`);
    await shot("e2e-friends-first-look");
  },
  { backend: lobbyRoutes(), dataDir: { settings: { preferences: { general: { ftueCompleted: true } } } } },
);
