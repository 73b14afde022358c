// The interface's services against the real program, from a data folder
// holding only the user's preferences and one match record: the game data catalogue comes from
// the (fake) backend once, is stored for the build lab and for the next
// start, and is fetched again only when the game reports another build; the
// interface scale follows the window; the stored preferences stay as they are.
//   node services.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { invokeInPage, runSession, waitFor } from "./harness.mjs";

const ITEMS = [
  { id: 11, name: "Extra Stamina", class_name: "upgrade_extra_stamina", cost: 500 },
  { id: 12, name: "Mystic Burst", class_name: "upgrade_mystic_burst", cost: 500 },
  { id: 13, name: "Headshot Booster", class_name: "upgrade_headshot_booster", cost: 800 },
];
const HEROES = [
  { id: 1, name: "Infernus", class_name: "hero_inferno", images: {}, player_selectable: true },
  { id: 2, name: "Seven", class_name: "hero_gigawatt", images: {}, player_selectable: true },
];
const PREFERENCES = { general: { ftueCompleted: true, futureFlag: "kept", postMatchVerdict: "off" }, display: { uiScale: "medium" }, social: null };
const MATCH = { matchId: "38120045", heroId: 1, playedAt: 1765843200000 };

// WebDriver hands script results over without their key order.
const canonical = (value) =>
  JSON.stringify(value, (_, v) =>
    v && typeof v === "object" && !Array.isArray(v) ? Object.fromEntries(Object.entries(v).sort()) : v);

const mounted = (driver) =>
  waitFor("the interface to mount", async () =>
    driver.executeScript(`return document.getElementById("root")?.childElementCount > 0`), 30000);

await runSession(
  async ({ driver, check, sessionLog, backend, emit, shot, jsProblems }) => {
    const asked = () => ({ items: backend.count("/info/items-full"), heroes: backend.count("/info/heroes-full") });
    const catalog = async () => (await invokeInPage(driver, "app_setting_get", { key: "catalog" })).value;

    await mounted(driver);
    await waitFor("the stored catalogue", async () => Array.isArray((await catalog())?.heroes), 30000);
    const stored = await catalog();
    check("the backend was asked once for each list", canonical(asked()) === canonical({ items: 1, heroes: 1 }),
      JSON.stringify(asked()));
    check("the stored catalogue holds the backend's lists",
      canonical(stored.items) === canonical(ITEMS) && canonical(stored.heroes) === canonical(HEROES));
    check("the first catalogue has no build id", (stored.build_id ?? null) === null, JSON.stringify(stored.build_id));

    // The build lab reads what the interface stored once its cache was
    // dropped; its first use parses it.
    const surface = await invokeInPage(driver, "buildlab_surface", { slot: -1 });
    check("the build lab has a catalogue", surface.ok && surface.value?.error === "no such player", JSON.stringify(surface));
    const parsed = sessionLog().split("\n").find((line) => line.includes("buildlab catalog parsed"));
    check("the build lab parsed the backend's counts",
      parsed !== undefined && parsed.includes(`items=${ITEMS.length}`) && parsed.includes(`heroes=${HEROES.length}`),
      String(parsed));

    // A fresh start of the interface uses the stored catalogue.
    await driver.navigate().refresh();
    await mounted(driver);
    // A status of another build fetches once more. The reloaded interface
    // subscribes only after reading the stored catalogue, so a status sent
    // before that is not heard; it is sent again only while unheard.
    for (let attempt = 0; attempt < 8 && asked().items < 2; attempt += 1) {
      await emit("status", { attached: true, build_id: "123", last_error: null });
      await waitFor("a fetch for the new build", async () => asked().items >= 2, 5000).catch(() => {});
    }
    await waitFor("the catalogue of build 123", async () => (await catalog())?.build_id === "123", 20000);
    check("the reload asked nothing and the new build asked once more",
      canonical(asked()) === canonical({ items: 2, heroes: 2 }), JSON.stringify(asked()));
    await emit("status", { attached: true, build_id: "123", last_error: null });

    // The scale follows the window: 1920 by 1080 at "medium" is 1.25.
    const resized = await invokeInPage(driver, "shell:window|set_size", { width: 1920, height: 1080 });
    check("the window takes the new size", resized.ok, JSON.stringify(resized));
    const scaleNow = () =>
      driver.executeScript(`return getComputedStyle(document.documentElement).getPropertyValue("--ui-scale").trim()`);
    await waitFor("the scale of a 1920 by 1080 window", async () => (await scaleNow()) === "1.25", 15000).catch(() => {});
    check("--ui-scale is 1.25 at 1920 by 1080", (await scaleNow()) === "1.25", String(await scaleNow()));

    const preferences = await invokeInPage(driver, "app_setting_get", { key: "preferences" });
    check("the seeded preferences are in the store unchanged", canonical(preferences.value) === canonical(PREFERENCES),
      JSON.stringify(preferences));

    const match = await invokeInPage(driver, "match_history_get", { matchId: MATCH.matchId });
    // The repair sweep may stamp its summary backfill on the record meanwhile;
    // what was seeded must read back unchanged.
    const seeded = match.ok ? Object.fromEntries(Object.keys(MATCH).map((key) => [key, match.value[key]])) : null;
    check("a seeded match record reads back", match.ok && canonical(seeded) === canonical(MATCH), JSON.stringify(match));

    await shot("e2e-services");
    check("the same build asked nothing more", canonical(asked()) === canonical({ items: 2, heroes: 2 }),
      JSON.stringify(asked()));
    check("no js problems", jsProblems().length === 0, jsProblems().join("\n"));
  },
  {
    backend: { "/info/items-full": ITEMS, "/info/heroes-full": HEROES },
    dataDir: {
      settings: { preferences: PREFERENCES },
      matches: [{ match_id: MATCH.matchId, local_player_account_id: "5", stored_at: 1, status: "available", data: MATCH }],
    },
  },
);
