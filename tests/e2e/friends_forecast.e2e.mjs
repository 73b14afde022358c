// e2e-timeout: 300
// The current match page's friends panel and live forecast in the real
// program, signed in as the fake game's local account. In the hideout with
// a party member and no friends list: opening the page turns the friends
// worker on, a manual scan finds no list and parks it, which enables
// "Re-scan friends"; once the game holds a list the button's scan finds
// it, and leaving the page turns the worker off. In a match the backend's
// expected performance gives the six tier tracks; past the backend's data
// a freshly loaded page searches for the last covered time slice and shows
// it frozen.
//   node friends_forecast.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { createRequire } from "node:module";
import path from "node:path";

import { invokeInPage, runSession, signIn, waitFor } from "./harness.mjs";
import { homeSeed, LOCAL } from "./home_seed.mjs";
import { EXPECTED_STATS, lobbyRoutes } from "./lobby_seed.mjs";

const SLICE = 180;
// The backend's data covers the match up to this time.
const COVERED = 11 * SLICE;
const bodyOf = (request) => {
  try {
    return JSON.parse(request.body);
  } catch {
    return null;
  }
};

await runSession(
  async ({ driver, check, backend, game, shot, jsProblems, sessionLog }) => {
    const { By } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const click = async (selector) => (await driver.findElement(By.css(selector))).click();
    const route = () => script(`return document.querySelector("[data-route]")?.dataset.route ?? ""`);
    const texts = (selector) => script(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)`, selector);
    const tab = (id) => click(`[data-track-id="desktop.nav.tab.${id}"]`);
    const friendsStatus = async () => (await invokeInPage(driver, "get_friends_status")).value;
    const rescanEnabled = () => script(`const b = document.querySelector(".lobby-panel .friends-rescan"); return !!b && !b.disabled`);
    // A manual scan is not counted while another scan holds the gate (the
    // history harvest that the attach starts, on a loaded machine): as a
    // user would, ask again, at most every 2 s, until the worker answers.
    const askUntil = async (what, ask, answered, ms) => {
      let asked = Date.now();
      await waitFor(what, async () => {
        if (await answered()) return true;
        if (Date.now() - asked >= 2000) {
          asked = Date.now();
          await ask();
        }
        return false;
      }, ms).catch(() => {});
    };

    backend.route("/expected-performance", (request) => {
      const body = bodyOf(request);
      return body && body.gameTimeSeconds <= COVERED ? { stats: EXPECTED_STATS } : { stats: {} };
    });

    await waitFor("the signed-out home page", () => script(`return !!document.querySelector(".home-page--signed-out")`), 30000);
    await signIn({ driver, backend }, LOCAL);
    const running = await game.start("hideout");
    await running.step("mode normal unranked");
    await waitFor("the hideout with its party member", async () => {
      const live = await invokeInPage(driver, "get_live");
      return live.ok && live.value?.attached && live.value.players?.length === 2;
    }, 60000);
    const before = await friendsStatus();
    check("the friends worker is off before the page opens", before?.v === 0, JSON.stringify(before));

    // Opening the page turns the worker on: it scans, finds no list, and
    // publishes no empty one; the panel goes on looking.
    await tab("lobby");
    const firstScan = () => sessionLog().includes("friends: no friends list found yet");
    await waitFor("the worker's first scan", firstScan, 30000).catch(() => {});
    check("opening the page turns the friends worker on", firstScan());
    check("a list not found yet is not published as an empty one", (await friendsStatus())?.v === 0, JSON.stringify(await friendsStatus()));
    check("the panel says it is looking", (await texts(".friends-panel__note")).includes("Looking for your friends…"),
      JSON.stringify(await texts(".friends-panel__note")));
    check("the party lists the player and the member, then empty places",
      JSON.stringify(await texts(".friends-panel__group:first-child .friend-row:not(.friend-row--empty) .friend-row__you")) ===
        JSON.stringify(["You"]) && (await texts(".friend-row--empty")).length === 4,
      JSON.stringify(await texts(".friends-panel__group:first-child .friend-row")));
    check("the re-scan button is offered while the worker looks for the list", await rescanEnabled());

    // A manual scan finds no list and parks the worker at once.
    const refreshed = await invokeInPage(driver, "friends_refresh");
    check("friends_refresh through the bridge", refreshed.ok, JSON.stringify(refreshed));
    await askUntil("the worker parked", () => invokeInPage(driver, "friends_refresh"),
      async () => (await friendsStatus())?.parked === true, 30000);
    check("no friends list found parks the worker", (await friendsStatus())?.parked === true, JSON.stringify(await friendsStatus()));
    await waitFor("Re-scan friends enabled", rescanEnabled, 10000).catch(() => {});
    check("which enables Re-scan friends", await rescanEnabled());
    check("the panel says the list could not be read, not that there are no friends",
      (await texts(".friends-panel__note")).some((t) => t.startsWith("The friends list could not be read from the game.")),
      JSON.stringify(await texts(".friends-panel__note")));
    check("the first snapshot published is the parked one", (await friendsStatus())?.seq === 1, JSON.stringify(await friendsStatus()));

    // The game lays its friends list; the button's scan finds it.
    const laid = await running.step("friends-list");
    check("the scenario lays the friends list", laid.includes("friends list"), laid);
    await click(".lobby-panel .friends-rescan");
    const friendRows = `.friends-panel__group:last-child .friend-row`;
    await askUntil("the friends", async () => (await rescanEnabled()) && click(".lobby-panel .friends-rescan"),
      async () => (await texts(`${friendRows} .friend-row__name`)).length === 2, 30000);
    const names = await texts(`${friendRows} .friend-row__name`);
    const activities = await texts(`${friendRows} .friend-row__activity`);
    check("the friends in the game are listed, the one away is not", JSON.stringify(names) === JSON.stringify(["Alice", "Carol"]),
      JSON.stringify(names));
    check("a friend in a ranked match, with the minutes", activities[0] === "Ranked match (12 min)", JSON.stringify(activities));
    check("a friend in a party's hideout", activities[1] === "In a party hideout", JSON.stringify(activities));
    check("the hero of the friend's presence", (await texts(`${friendRows} .friend-hero__name`)).includes("Haze"),
      JSON.stringify(await texts(`${friendRows} .friend-hero__name`)));
    const party = await texts(".friends-panel__group:first-child .friend-row:not(.friend-row--empty) .friend-row__activity");
    check("the party member's activity", JSON.stringify(party) === JSON.stringify(["In the Hideout", "In the Hideout"]),
      JSON.stringify(party));
    await waitFor("the button disabled again", async () => !(await rescanEnabled()), 10000).catch(() => {});
    check("the found list disables the button again", !(await rescanEnabled()) && (await friendsStatus())?.parked === false);
    await shot("e2e-friends-panel");

    // Leaving the page turns the worker off.
    await tab("home");
    await waitFor("the empty snapshot", async () => (await friendsStatus())?.v === 0, 15000).catch(() => {});
    const off = await friendsStatus();
    check("leaving the page turns the worker off", off?.v === 0 && off.friends.length === 0, JSON.stringify(off));

    // The match, at ten minutes: the backend's targets give six tracks.
    await running.step("phase match");
    await running.step("clock 600");
    await waitFor("the current match page", async () => (await route()) === "/lobby", 20000).catch(() => {});
    const tracks = () => texts(".forecast-panel .tier-track__label");
    await waitFor("the tier tracks", async () => (await tracks()).length === 6, 30000).catch(() => {});
    check("six tier tracks from the backend's targets",
      JSON.stringify(await tracks()) === JSON.stringify(["Kills", "Deaths", "Assists", "Souls / min", "Damage / min", "Obj. Dmg / min"]),
      JSON.stringify(await tracks()));
    const asked = backend.requests("/expected-performance").map(bodyOf);
    const first = asked[0] ?? {};
    check("the request names the hero, the tier and the live figures, and nothing more",
      first.heroId === 1 && first.rankTier >= 1 && first.rankTier <= 11 && first.gameTimeSeconds >= 600 && first.gameTimeSeconds < 700 &&
        JSON.stringify(Object.keys(first).sort()) ===
          JSON.stringify(["currentMetrics", "gameTimeSeconds", "heroId", "lobbyAvgPp", "localPlayerPp", "rankTier"]),
      JSON.stringify(first));
    check("the forecast is not frozen", !(await script(`return !!document.querySelector('[aria-label="Targets frozen"]')`)));
    await shot("e2e-forecast");

    // Past the backend's data, in a freshly loaded page.
    await running.step("clock 3000");
    // The reloaded page must find the new clock already read from the game.
    await waitFor("the program's clock past 3000", async () => {
      const live = await invokeInPage(driver, "get_live");
      return live.ok && (live.value?.match_state?.clock ?? 0) >= 3000;
    }, 20000).catch(() => {});
    const askedBefore = backend.count("/expected-performance");
    await script(`setTimeout(() => location.reload(), 0)`);
    await waitFor("the page again", async () => {
      try {
        return (await route()) === "/lobby" && (await tracks()).length === 6;
      } catch {
        return false;
      }
    }, 60000).catch(() => {});
    await waitFor("the frozen mark", () => script(`return !!document.querySelector('[aria-label="Targets frozen"]')`), 30000)
      .catch(() => {});
    const after = backend.requests("/expected-performance").slice(askedBefore).map(bodyOf);
    const probes = after.filter((b) => b && b.gameTimeSeconds % SLICE === 0 && b.gameTimeSeconds < 2900);
    check("the page shows the last covered slice frozen",
      (await script(`return !!document.querySelector('[aria-label="Targets frozen"]')`)) && (await tracks()).length === 6 &&
        probes.some((b) => b.gameTimeSeconds === COVERED),
      JSON.stringify(after.map((b) => b?.gameTimeSeconds)));
    check("the backend saw at most ten probes", probes.length >= 1 && probes.length <= 10, String(probes.length));
    await shot("e2e-forecast-frozen");

    check("no js problems", jsProblems().length === 0, jsProblems().join("\n"));
  },
  { backend: lobbyRoutes(), dataDir: homeSeed() },
);
