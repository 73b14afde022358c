import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { BuildLabPanel, fitScale, panelState } from "../src/devconsole/buildlab/BuildLabPanel";
import { boonCount, canonicalJson, groundOf, pickupGroups, shopRow, soulsText, surfaceOf, validationCells } from "../src/devconsole/buildlab/derive";
import { StatPanels } from "../src/devconsole/buildlab/StatPanels";
import { panelStats, statValueText } from "../src/devconsole/buildlab/stats";
import { AbilityTooltip } from "../src/devconsole/buildlab/tooltip/AbilityTooltip";
import {
  catalogueHtml,
  isZero,
  resolveProperties,
  scalingBadge,
  tierContent,
  upgradeLine,
  valueText,
  type AbilityEntry,
} from "../src/devconsole/buildlab/tooltip/tooltipModel";
import { renderCount } from "../src/devconsole/renderCount";
import { AppProvider, type Hero } from "../src/services/catalog";
import { LiveFeed } from "../src/services/live";
import type { LiveSnapshot } from "../src/services/types";
import { fakeShellForEachTest } from "./fakeShell";
import { hero, items, player, snapshot, surface } from "./fixtures/devconsole/buildlab";

const shell = fakeShellForEachTest({ tearDown: () => vi.useRealTimers() });

describe("build lab values", () => {
  it("writes stat values as the game's panels do", () => {
    const cases: [string, unknown, string][] = [
      ["EHealingOutput", 1, "0%"],
      ["EHealingOutput", 1.25, "+25%"],
      ["EHealingOutput", 0.75, "-25%"],
      ["ECritDamageReceivedScale", 0.8, "-20%"],
      ["EMaxMoveSpeed", 7.5, "7.5m/s"],
      ["EStaminaRegenIncrease", 0, "0%"],
      ["EBulletArmorDamageReduction", 12, "+12%"],
      ["EBaseHealthRegen", 3.456, "3.46"],
      ["EMaxHealth", undefined, "—"],
      ["EMaxHealth", Number.NaN, "—"],
      ["EUnknownKey", 4.4, "4"],
    ];
    expect(cases.map(([key, value]) => statValueText(key, value))).toEqual(cases.map((c) => c[2]));
  });

  it("takes a panel's stats from the hero, else the defaults, and always lists the barrier", () => {
    expect(panelStats(hero, "weapon")).toEqual(["EBulletDamage", "EFireRate"]);
    // Nothing known in the hero's vitality list: the defaults, barrier last.
    expect(panelStats(hero, "vitality")).toEqual([
      "EMaxHealth", "EBulletArmorDamageReduction", "ETechArmorDamageReduction", "EBaseHealthRegen",
      "EMaxMoveSpeed", "ESprintSpeed", "EDashSpeedInMeters", "EBarrierHealth",
    ]);
    const withCrit: Hero = { shop_stat_display: { vitality_stats_display: { display_stats: ["EMaxHealth", "ECritDamageReceivedScale", "EMeleeResist"] } } };
    expect(panelStats(withCrit, "vitality")).toEqual(["EMaxHealth", "ECritDamageReceivedScale", "EBarrierHealth", "EMeleeResist"]);
    expect(panelStats(null, "spirit")).toEqual(["ETechPower", "ETechCooldown", "ETechRange", "ETechDuration", "ETechLifesteal"]);
  });

  it("counts souls, boons and the shop bonus of each category", () => {
    expect([999, 1000, 1050, 12345, 12000, -1500, undefined].map(soulsText)).toEqual(["999", "1k", "1.1k", "12.3k", "12k", "-1.5k", "—"]);
    // Levels 2, 3 and 5 use the standard upgrade, two boons each.
    expect([boonCount(hero, 5), boonCount(hero, 1), boonCount(hero, undefined), boonCount({}, 5)]).toEqual([6, 0, 0, 0]);

    const weapon = items.filter((i) => i.item_slot_type === "weapon");
    expect(shopRow(hero, [], "weapon")).toEqual({ category: "weapon", spent: 0, current: 0, next: { bonus: 7, threshold: 800 }, fill: 0, efficiency: 0 });
    expect(shopRow(hero, weapon, "weapon")).toMatchObject({ spent: 800, current: 7, next: { bonus: 9, threshold: 1600 }, fill: 25, efficiency: 0.88 });
    const rich = [{ cost: 2000, item_slot_type: "vitality" }, { cost: 900, item_slot_type: "vitality" }];
    expect(shopRow(hero, rich, "vitality")).toMatchObject({ spent: 2900, current: 10, next: null, fill: 100 });
    expect(shopRow({}, rich, "vitality")).toMatchObject({ current: 0, next: null, fill: 0 });
  });

  it("groups pickups by stat, times their stacks, and skips the system's own modifiers", () => {
    const groups = pickupGroups([
      { name: "modifier_citadel_permanentpickup", label: "+5 Bonus Health · +2% Fire Rate", stacks: 3 },
      { name: "modifier_powerup_health", label: "+5 Bonus Health" },
      { name: "modifier_powerup_combatstatus", label: "+100 Bonus Health" },
      { name: "modifier_haste", label: "+9 Bonus Health" },
    ]);
    expect(groups).toEqual([
      { stat: "Bonus Health", percent: false, total: 20, values: [{ value: 5, count: 1 }, { value: 15, count: 1 }] },
      { stat: "Fire Rate", percent: true, total: 6, values: [{ value: 6, count: 1 }] },
    ]);
  });

  it("compares computed with read values within half a point, and a missing read never matches", () => {
    const computed = surfaceOf({ stats: { EMaxHealth: 100, EBarrierHealth: 50.2 }, breakdown: { ETechPower: [{ source: "Shop Bonus", value: 100 }] } });
    const ground = groundOf({ tech_power: 100.4, max_health: 100.6 }, [{ fields: [{ name: "m_flMaxHealth", value: 30 }, { name: "m_flMaxHealth", value: "x" }] }]);
    const cells = validationCells(computed, ground);
    expect(cells.map((c) => [c.label, c.computed, c.read, c.match])).toEqual([
      ["Weapon shop %", 0, undefined, false],
      ["Spirit shop", 100, 100.4, true],
      ["Vitality shop %", 0, undefined, false],
      ["Max HP (eff)", 100, 100.6, false],
      ["Barrier", 50, 30, false],
    ]);
  });

  it("names the panel's state in order and keeps a wide tooltip between 0.4 and 1", () => {
    expect(panelState({ attached: false, inMatch: false, player: null, hero: null })).toBe("Not attached to Deadlock.");
    expect(panelState({ attached: true, inMatch: false, player: null, hero: null })).toBe("No local player in the live snapshot (not in a match).");
    expect(panelState({ attached: true, inMatch: true, player: null, hero: null })).toBe("No local player in the live snapshot.");
    expect(panelState({ attached: true, inMatch: true, player: { hero_id: 99 }, hero: null })).toBe("Hero 99 not in the catalog (still loading?).");
    expect(panelState({ attached: true, inMatch: true, player: { hero_id: 7 }, hero })).toBeNull();
    const tip = { width: 450, height: 600 };
    expect([
      fitScale({ width: 900, height: 1200 }, tip),
      fitScale({ width: 225, height: 1200 }, tip),
      fitScale({ width: 450, height: 450 }, tip),
      fitScale({ width: 90, height: 1200 }, tip),
    ]).toEqual([1, 0.5, 0.75, 0.4]);
  });

  it("gives equal surfaces one canonical text whatever their key order, and an error reply no surface", () => {
    expect(canonicalJson({ b: 1, a: { d: [2, { z: 1, y: 2 }], c: 3 } })).toBe(canonicalJson({ a: { c: 3, d: [2, { y: 2, z: 1 }] }, b: 1 }));
    expect(canonicalJson([1, 2])).not.toBe(canonicalJson([2, 1]));
    expect(surfaceOf({ error: "no such player", slot: -1 }).abilityStats).toEqual([]);
    expect(surfaceOf({ stats: { EMaxHealth: 1 }, breakdown: [] }).breakdown).toEqual({});
  });
});

describe("stat panels", () => {
  it("tints icons with the SVG fetched through the program, falls back to the plain icon, and opens a breakdown on focus", async () => {
    shell.answer("http_get", (args: Record<string, unknown> | undefined) =>
      String(args?.url).endsWith("/properties/health.svg") ? '<svg xmlns="http://www.w3.org/2000/svg"><rect width="4" height="4"/></svg>' : Promise.reject("HTTP 404"),
    );
    render(<StatPanels hero={null} surface={surfaceOf(surface)} />);
    await act(async () => {});
    const icon = (key: string) => document.querySelector(`[data-stat="${key}"] .bl-stat__icon`)!;
    expect(icon("EMaxHealth").className).toContain("bl-stat__icon--tinted");
    // The regen icon's fetch failed: the plain picture, greyed for a missing value.
    expect(icon("EBaseHealthRegen").tagName).toBe("IMG");
    expect(icon("EBaseHealthRegen").getAttribute("src")).toBe("https://assets-bucket.community.test/assets-api-res/icons/icons/properties/health_regen.svg");
    expect(icon("EBaseHealthRegen").className).toContain("is-greyed");
    expect(shell.calls.filter((c) => c.cmd === "http_get" && String(c.args?.url).endsWith("/health.svg")).length).toBe(1);
    expect(screen.getByText("Increases the effectiveness of Abilities and Items")).toBeTruthy();
    expect(document.querySelector(".bl-impact b")?.textContent).toBe("13");

    fireEvent.focus(document.querySelector('[data-stat="EMaxHealth"]')!);
    await act(async () => {});
    expect(screen.getByText("+10% (≈52)")).toBeTruthy();
    expect(screen.getAllByText("Max Health").length).toBeGreaterThan(1);
  });
});

describe("ability tooltip values", () => {
  it("reads zeros and value texts as the game writes them", () => {
    expect([0, "0", "0.0", "-0.0", "0m", "0.0s", "", undefined, "0.5m", 0.1, "abc"].map(isZero)).toEqual([
      true, true, true, true, true, true, true, true, false, false, false,
    ]);
    const cases: [unknown, number | undefined, string | undefined, string][] = [
      [25, 1, undefined, "25"],
      [12.34, 1, undefined, "12.3"],
      [3, 0, "{s:sign}", "+3"],
      [-3, 0, "{s:sign}", "-3"],
      ["10.0", undefined, undefined, "10"],
      ["7.5m", undefined, undefined, "7.5"],
      ["fast", undefined, undefined, "fast"],
      [4, 0, "x", "x4"],
    ];
    expect(cases.map(([v, n, p]) => valueText(v, n, p))).toEqual(cases.map((c) => c[3]));
  });

  it("shows the scaling factor and the difference only with a scaling indicator", () => {
    const entry = (scale_function?: { specific_stat_scale_type?: string; class_name?: string }): AbilityEntry => ({
      properties: { Range: { value: 100, label: "Range", postfix: "m", scale_function } },
    });
    const badge = (e: AbilityEntry, statScale: unknown) =>
      scalingBadge(resolveProperties(e, { Range: { valueAfterTierMods: 100, finalValue: 120, statScaleAfterTierMods: statScale } }).get("Range")!);
    expect(badge(entry({ specific_stat_scale_type: "ETechPower" }), 0.012)).toMatchObject({ factor: "x0.01", difference: " (+20.0m)", negative: false });
    expect(badge(entry({ class_name: "scale_function_tech_damage" }), 1.5)?.text).toBe("Scales with Spirit Power");
    expect(badge(entry({ specific_stat_scale_type: "ETechPower" }), 0.004)).toBeNull();
    expect(badge(entry({ specific_stat_scale_type: "EUnheardOf" }), 1)).toBeNull();
    expect(badge(entry(undefined), 1)).toBeNull();
  });

  it("writes each tier from its description, else its upgrades, else says so", () => {
    const entry: AbilityEntry = {
      properties: { Damage: { value: 10, label: "Damage" }, Radius: { value: 5, label: "Radius", postfix: "m" }, Hidden: { value: 1 } },
      upgrades: [
        { property_upgrades: [{ name: "Damage", bonus: 0 }, { name: "Radius", bonus: "0m" }] },
        { property_upgrades: [{ name: "Damage", bonus: 0.5, upgrade_type: "EAddToScale", scale_stat_filter: "ETechPower" }, { name: "Radius", bonus: "2m" }, { name: "Hidden", bonus: "3s" }] },
      ],
    };
    expect(tierContent(entry, 0)).toEqual({ text: "No effective change" });
    expect(tierContent(entry, 1)).toEqual({ lines: ["+0.500 Damage (Spirit Power Scaling)", "+2m Radius", "Hidden: 3s"] });
    expect(tierContent(entry, 2)).toEqual({ text: "Details not specified" });
    expect(upgradeLine(entry, { name: "Damage", bonus: -4 })).toBe("-4 Damage");
    expect(upgradeLine(entry, { name: "Damage", bonus: 0.25, upgrade_type: "EAddToScale", scale_stat_filter: "EWhatever" })).toBe("+0.250 Damage (EWhatever Scaling)");
  });

  it("lets catalogue markup through only as DOMPurify's defaults allow", () => {
    const html = catalogueHtml(
      `Hits {g:citadel_inline_attribute:'Bullet_Damage'}<img src="x" onerror="window.__owned=1"><script>window.__owned=2</script><a href="javascript:window.__owned=3">go</a>`,
    );
    const host = document.createElement("div");
    host.innerHTML = html;
    expect(host.querySelector(".bl-inline-attribute")?.textContent).toBe("Bullet Damage");
    expect(host.querySelector("script")).toBeNull();
    expect(host.querySelector("img")?.getAttribute("onerror")).toBeNull();
    expect(host.querySelector("a")?.getAttribute("href") ?? "").not.toMatch(/javascript/i);
  });

  it("lays two blocks, one titled, into one four-column grid of two rows", () => {
    const box = (key: string) => ({ important_property: key });
    const entry: AbilityEntry = {
      name: "Flux",
      properties: Object.fromEntries(["A", "B", "C", "D"].map((k) => [k, { value: 1, label: `Prop ${k}` }])),
      tooltip_details: { info_sections: [{ properties_block: [{ loc_string: "Titled", properties: [box("A"), box("B")] }, { properties: [box("C"), box("D")] }] }] },
    };
    const { container } = render(<AbilityTooltip entry={entry} />);
    const grid = container.querySelector<HTMLElement>(".bl-tip__grid")!;
    expect([grid.dataset.columns, grid.dataset.rows]).toEqual(["4", "2"]);
    const rows = Array.from(grid.querySelectorAll<HTMLElement>(".bl-tip__box")).map((b) => `${b.style.gridColumn}|${b.style.gridRow}`);
    expect(rows).toEqual(["1|2", "2|2", "3|1 / span 2", "4|1 / span 2"]);
    expect(within(grid).getByText("Titled")).toBeTruthy();
    expect(render(<AbilityTooltip entry={{ name: "Empty", properties: {} }} />).container.textContent).toBe("");
  });
});

describe("build lab panel", () => {
  beforeEach(() => vi.useFakeTimers());
  const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
  const polls = () => shell.calls.filter((c) => c.cmd === "buildlab_surface");

  const mount = async (first: LiveSnapshot, reply: unknown = surface) => {
    shell.answer("app_setting_get", (args: Record<string, unknown> | undefined) => (args?.key === "catalog" ? { items, heroes: [hero] } : null));
    shell.answer("get_live", first);
    shell.answerMalformed("buildlab_surface", reply);
    const feed = new LiveFeed();
    const view = render(
      <AppProvider>
        <BuildLabPanel feed={feed} />
      </AppProvider>,
    );
    act(() => feed["take"](first));
    await settle();
    await settle();
    return { feed, view };
  };

  it("sends nothing while the game is not attached", async () => {
    await mount(snapshot({ attached: false, in_match: false }, []));
    expect(screen.getByText("Not attached to Deadlock.")).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(polls()).toEqual([]);
  });

  it("shows the hero's build from the polled surface, and redraws nothing for an identical one", async () => {
    await mount(snapshot());
    expect(polls()[0].args).toEqual({ slot: -1 });
    expect(screen.getByText("Wraith")).toBeTruthy();
    expect(screen.getByText(/Lvl 5 · 6 Boons ·/).textContent).toContain("1.1k");
    // Two catalogue items in live order; the one the catalogue lacks is left out.
    const slots = screen.getAllByRole("button", { name: /Extended Magazine|Plain Cloak|empty/ });
    expect(slots.slice(0, 3).map((b) => b.getAttribute("aria-label"))).toEqual(["Extended Magazine", "Plain Cloak", "empty"]);
    expect(slots[1].querySelector("img")?.getAttribute("src")).toBe("/images/items/unknown_item.png");
    expect(slots[1].textContent).toContain("⚡");
    expect(screen.getByText("Health Pickups")).toBeTruthy();
    expect(screen.getByText("on you (3)")).toBeTruthy();
    expect(screen.getByText("+120 Barrier Health")).toBeTruthy();
    expect(screen.getByText("Card Toss")).toBeTruthy();
    // Spirit scaling: x0.8 and what it added over the tier value.
    expect(screen.getByText("x0.8 (+10.1)")).toBeTruthy();
    expect(screen.getByText("Bullet Damage", { selector: ".bl-inline-attribute" })).toBeTruthy();
    expect(document.querySelector('[data-stat="EMaxHealth"] .bl-stat__value')?.textContent).toBe("640");

    const toggle = screen.getByRole("button", { name: /validation — computed vs in-game/ });
    expect(toggle.getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(toggle);
    expect(toggle.getAttribute("aria-expanded")).toBe("true");
    expect(document.querySelector('[data-label="Max HP (eff)"]')?.className).toContain("is-match");
    expect(document.querySelector('[data-label="Barrier"]')?.textContent).toContain("120 / 120 ✓");

    const drawn = renderCount("ability-tooltip");
    shell.answer("buildlab_surface", JSON.parse(canonicalJson(surface)));
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(polls().length).toBe(3);
    expect(renderCount("ability-tooltip")).toBe(drawn);

    const changed = structuredClone(surface);
    changed.abilityStats[0].display.Damage.finalValue = 70;
    shell.answer("buildlab_surface", changed);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(renderCount("ability-tooltip")).toBe(drawn + 1);
  });

  it("keeps the last surface on a rejected poll and empties it on an error reply", async () => {
    await mount(snapshot());
    shell.fail("buildlab_surface", "bridge gone");
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(screen.getByText("Card Toss")).toBeTruthy();
    expect(warn).toHaveBeenCalled();
    shell.answer("buildlab_surface", { error: "catalog not loaded" });
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(screen.getAllByText("No abilities resolved (still loading?).").length).toBe(2);
    expect(document.querySelector('[data-stat="EMaxHealth"] .bl-stat__value')?.textContent).toBe("—");
    // Pickups come from the live snapshot, so they stay.
    expect(screen.getByText("Health Pickups")).toBeTruthy();
  });

  it("stops polling on detach and on unmount, and drops a reply that arrives after either", async () => {
    const held: ((value: unknown) => void)[] = [];
    const { feed } = await mount(snapshot(), () => new Promise((resolve) => held.push(resolve)));
    expect(held.length).toBe(1);
    act(() => feed["take"](snapshot({ seq: 2, attached: false, in_match: false }, [])));
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(polls().length).toBe(1);
    expect(screen.getByText("Not attached to Deadlock.")).toBeTruthy();

    // Attached again with its poll still out, the reply sent before the
    // detach does not reach the screen.
    act(() => feed["take"](snapshot({ seq: 3 })));
    await settle();
    expect(polls().length).toBe(2);
    await act(async () => held[0](surface));
    expect(screen.queryByText("Card Toss")).toBeNull();
    expect(screen.getAllByText("No abilities resolved (still loading?).").length).toBe(2);

    cleanup();
    await act(async () => held[1](surface));
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(polls().length).toBe(2);
  });

  it("falls back to the panel's texts without a local player or a known hero", async () => {
    await mount(snapshot({ in_match: false }, [player({ is_local: false })]));
    expect(screen.getByText("No local player in the live snapshot (not in a match).")).toBeTruthy();
    cleanup();
    await mount(snapshot({}, [player({ hero_id: 99 })]));
    expect(screen.getByText("Hero 99 not in the catalog (still loading?).")).toBeTruthy();
  });
});

