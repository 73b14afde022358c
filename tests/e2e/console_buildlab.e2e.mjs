// e2e-timeout: 240
// The console's Build Lab+ tab beside the fake game's match: the local
// player's hero, items and stat panels from the catalogue the interface
// stored and the program's own build-lab surface; an ability tooltip with
// the command's computed values; an item bought over the game's pipe shows
// with the next poll; the validation strip; our own picture for an item
// without one; a hostile description that runs nothing; ending the game
// stops the polling.
//   node console_buildlab.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { invokeInPage, runSession, waitFor } from "./harness.mjs";
import { lobbyRoutes } from "./lobby_seed.mjs";

const ABILITY = "ability_fire_volley";
const HERO = {
  id: 1,
  name: "Infernus",
  class_name: "hero_inferno",
  images: {},
  player_selectable: true,
  items: { signature1: ABILITY },
  level_info: { 2: { use_standard_upgrade: true }, 3: { use_standard_upgrade: false }, 4: { use_standard_upgrade: true } },
  standard_level_up_upgrades: { MODIFIER_VALUE_BOON_COUNT: 1 },
  cost_bonuses: {
    weapon: [{ gold_threshold: 800, bonus: 7 }, { gold_threshold: 4800, bonus: 18 }],
    vitality: [{ gold_threshold: 800, bonus: 8 }],
    spirit: [{ gold_threshold: 800, bonus: 6 }],
  },
};
const ITEMS = [
  { id: 21, name: "Boxing Glove", class_name: "upgrade_boxing_glove", cost: 800, item_slot_type: "weapon", image_webp: "/images/items/tooltip_bg_weapon.webp" },
  // No picture of its own: ours stands in.
  { id: 22, name: "Berserker", class_name: "upgrade_berserker", cost: 1600, item_slot_type: "vitality" },
  { id: 23, name: "Burst Fire", class_name: "upgrade_burst_fire", cost: 3200, item_slot_type: "spirit", image_webp: "/images/items/tooltip_bg_spirit.webp" },
  { id: 24, name: "Blitz Bullets", class_name: "upgrade_blitz_bullets", cost: 800, item_slot_type: "weapon", image_webp: "/images/items/tooltip_bg_weapon.webp" },
  {
    id: 31,
    name: "Fire Volley",
    class_name: ABILITY,
    type: "ability",
    properties: {
      Damage: { value: 60, label: "Damage", scale_function: { specific_stat_scale_type: "ETechPower", stat_scale: 0.8 } },
      AbilityCooldown: { value: "12", label: "Cooldown", postfix: "s" },
    },
    description: {
      t1_desc: `Burns {g:citadel_inline_attribute:'Bullet_Damage'}<img src="x" onerror="window.__owned = 1"><script>window.__owned = 2</script>`,
    },
    tooltip_details: {
      info_sections: [
        { loc_string: `Hurls fire.<a href="javascript:window.__owned = 3">more</a>`, properties_block: [{ properties: [{ important_property: "Damage" }] }] },
      ],
    },
    upgrades: [{ property_upgrades: [{ name: "Damage", bonus: 20 }] }, { property_upgrades: [] }, {}],
  },
];

await runSession(
  async ({ driver, check, game, shot, jsProblems }) => {
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const text = (selector) => script(`return document.querySelector(arguments[0])?.textContent ?? ""`, selector);
    const labels = (selector) => script(`return [...document.querySelectorAll(arguments[0])].map((e) => e.getAttribute("aria-label"))`, selector);

    await waitFor("the companion frame", () => script(`return !!document.querySelector(".companion-frame")`), 60000);
    await waitFor("the stored catalogue", async () =>
      ((await invokeInPage(driver, "app_setting_get", { key: "catalog" })).value?.heroes ?? []).length === 1, 30000);
    await script(`localStorage.setItem("quillmarsh-dev-mode", "1"); setTimeout(() => location.reload(), 0);`);
    await waitFor("the console", () => script(`return !!document.querySelector(".dc-frame")`), 30000);
    await waitFor("the attach", () => text(".dc-topbar__state").then((t) => t === "ATTACHED"), 60000);
    // Counts the tab's polls from here on, at the shell's message channel
    // (the bridge object itself is frozen).
    await script(`
      const channel = window.webkit.messageHandlers.qm;
      const post = channel.postMessage.bind(channel);
      window.__blPolls = 0;
      window.__blPollTimes = [];
      channel.postMessage = (text) => {
        if (JSON.parse(text).cmd === "buildlab_surface") { window.__blPolls += 1; window.__blPollTimes.push(performance.now()); }
        return post(text);
      };`);
    const polls = () => script(`return window.__blPolls`);
    await script(`document.querySelector('[data-tab="buildlab"]').click()`);

    await waitFor("the hero header", () => text(".bl-hero__name").then((t) => t === "Infernus"), 20000).catch(() => {});
    const header = await text(".bl-hero__line");
    check("the tab shows the local player's hero with his level, boons and net worth",
      (await text(".bl-hero__name")) === "Infernus" && header.replace(/\s+/g, " ").trim() === "Lvl 10 · 2 Boons · 12k", header);
    const slots = await labels(".bl-items .bl-item");
    check("the item grid holds the player's three items in order, then empty slots",
      slots.length === 12 && slots.slice(0, 4).join("|") === "Boxing Glove|Berserker|Burst Fire|empty", slots.join("|"));
    const panels = await labels(".bl-panel");
    const maxHealth = await text('.bl-panel--vitality [data-stat="EMaxHealth"] .bl-stat__label');
    check("the three stat panels are there", panels.join("|") === "weapon stats|vitality stats|spirit stats" && maxHealth === "Max Health",
      `${panels.join("|")} ${maxHealth}`);

    // The tooltip shows what the real command computed.
    await waitFor("the ability tooltip", () => script(`return !!document.querySelector(".bl-tip__box")`), 10000).catch(() => {});
    const surface = (await invokeInPage(driver, "buildlab_surface", { slot: -1 })).value;
    const volley = (surface?.abilityStats ?? []).find((a) => a.class_name === ABILITY);
    const final = Number(volley?.display?.Damage?.finalValue);
    const box = await text(".bl-tip__box");
    check("an ability tooltip shows the command's computed damage",
      Number.isFinite(final) && (await text(".bl-tip__name")) === "Fire Volley" && box.includes(`${Number(final.toFixed(1))}Damage`),
      `${JSON.stringify(volley?.display?.Damage)} → ${box}`);
    check("the rail names the ability", (await labels(".bl-rail .bl-ability")).join("|") === "Fire Volley");
    const hostile = await script(`
      const tip = document.querySelector(".bl-tip");
      return { owned: window.__owned ?? null, handlers: tip.querySelectorAll("[onerror]").length, scripts: tip.querySelectorAll("script").length,
               links: [...tip.querySelectorAll("a")].map((a) => a.getAttribute("href") ?? ""),
               highlight: tip.querySelector(".bl-inline-attribute")?.textContent ?? "" };`);
    check("the hostile description runs nothing and keeps its highlighted attribute",
      hostile.owned === null && hostile.handlers === 0 && hostile.scripts === 0 && hostile.links.every((h) => !/javascript/i.test(h)) &&
        hostile.highlight === "Bullet Damage",
      JSON.stringify(hostile));

    const unknown = await script(`
      const img = [...document.querySelectorAll(".bl-items .bl-item")].find((b) => b.getAttribute("aria-label") === "Berserker")?.querySelector("img");
      return img ? new Promise((done) => {
        const report = () => done({ src: img.getAttribute("src"), width: img.naturalWidth });
        img.complete ? report() : img.addEventListener("load", report) || img.addEventListener("error", report);
      }) : null;`);
    check("the item without a picture shows ours from the asset table",
      unknown?.src === "/images/items/unknown_item.png" && unknown.width === 128, JSON.stringify(unknown));

    // An item bought in the game shows with a later poll of the live feed
    // (how soon is the poll's pace, not something a loaded machine can time).
    const bought = Date.now();
    await game.handle.step("item Ann upgrade_blitz_bullets");
    await waitFor("the bought item", async () => (await labels(".bl-items .bl-item")).includes("Blitz Bullets"), 15000).catch(() => {});
    const took = Date.now() - bought;
    check("an item bought over the game's pipe appears in its place",
      (await labels(".bl-items .bl-item")).slice(0, 4).join("|") === "Boxing Glove|Berserker|Burst Fire|Blitz Bullets",
      `after ${took} ms: ${(await labels(".bl-items .bl-item")).join("|")}`);
    const weaponShop = await text('.bl-shop__row[data-category="weapon"] .bl-shop__invested');
    check("the weapon row counts both weapon items", weaponShop.replace(/\s+/g, " ").trim() === "Invested 1.6k", weaponShop);

    const toggle = `[...document.querySelectorAll(".bl-validation__toggle")][0]`;
    const closed = await script(`return ${toggle}?.getAttribute("aria-expanded")`);
    await script(`${toggle}.click()`);
    const cells = await script(`return [...document.querySelectorAll(".bl-validation__cell")].map((c) => c.dataset.label)`);
    check("the validation strip opens on its five cells",
      closed === "false" && (await script(`return ${toggle}.getAttribute("aria-expanded")`)) === "true" &&
        cells.join("|") === "Weapon shop %|Spirit shop|Vitality shop %|Max HP (eff)|Barrier",
      `${closed} ${cells.join("|")}`);

    // The page's own clock times the polls: a loaded machine delays the
    // timer, but never makes it poll many times a second.
    const before = await polls();
    await waitFor("three more polls", async () => (await polls()) - before >= 3, 20000).catch(() => {});
    const spacings = await script(`const t = window.__blPollTimes.slice(arguments[0]);
      return t.slice(1).map((at, i) => Math.round(at - t[i]));`, before);
    check("the tab polls the surface once a second",
      spacings.length >= 2 && spacings.every((ms) => ms >= 500 && ms <= 5000), `spacings ${JSON.stringify(spacings)} ms`);
    await shot("e2e-console-buildlab");

    await game.end();
    await waitFor("the detach", () => text(".bl-state").then((t) => t === "Not attached to Deadlock."), 30000).catch(() => {});
    const stopped = await polls();
    await new Promise((resolve) => setTimeout(resolve, 2500));
    check("ending the game shows the not-attached text and stops the polling",
      (await text(".bl-state")) === "Not attached to Deadlock." && (await polls()) === stopped, `${stopped} → ${await polls()}`);
    await shot("e2e-console-buildlab-detached");
    check("no js problems", jsProblems().length === 0, jsProblems().join("\n"));
  },
  { game: "match", backend: {
      // The program may open the current match page on the attach, which
      // scouts the match's players.
      ...lobbyRoutes(),
      "/info/items-full": ITEMS,
      "/info/heroes-full": [HERO],
    },
  },
);
