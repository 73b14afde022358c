// The build lab's derived values: the surface's canonical text, boons,
// shop bonuses, net worth, the modifiers worth showing and the validation
// cells.
import type { Hero, Item } from "../../services/catalog";
import type { LivePlayer } from "../../services/types";
import type { Provided, Surface } from "../../services/types/console";

// Object keys sorted at every depth, arrays in order: equal documents give
// equal texts whatever order the program wrote their keys in.
export function canonicalJson(value: unknown): string {
  const sorted = (v: unknown): unknown => {
    if (Array.isArray(v)) return v.map(sorted);
    if (v && typeof v === "object") {
      const out: Record<string, unknown> = {};
      for (const key of Object.keys(v as Record<string, unknown>).sort()) out[key] = sorted((v as Record<string, unknown>)[key]);
      return out;
    }
    return v;
  };
  return JSON.stringify(sorted(value)) ?? "undefined";
}

export type {
  AbilityStat,
  BuildMod,
  Contribution,
  DisplayValues,
  Provided,
  ResolvedSource,
  Surface,
} from "../../services/types/console";

export const EMPTY_SURFACE: Surface = { stats: {}, breakdown: {}, resolved: {}, buildMods: [], statues: [], itemStats: [], abilityStats: [] };

const objectOr = <T>(value: unknown, fallback: T): T =>
  value && typeof value === "object" && !Array.isArray(value) ? (value as T) : fallback;
const listOr = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

// A reply with `error` (no catalogue, no player) is an empty surface.
export function surfaceOf(reply: unknown): Surface {
  const r = objectOr<Record<string, unknown>>(reply, {});
  if ("error" in r) return EMPTY_SURFACE;
  return {
    stats: objectOr(r.stats, {}),
    breakdown: objectOr(r.breakdown, {}),
    resolved: objectOr(r.resolved, {}),
    buildMods: listOr(r.buildMods),
    statues: listOr(r.statues),
    itemStats: listOr(r.itemStats),
    abilityStats: listOr(r.abilityStats),
  };
}

export function boonCount(hero: Hero | null | undefined, level: unknown): number {
  const info = hero?.level_info as Record<string, { use_standard_upgrade?: boolean }> | undefined;
  if (!info || typeof level !== "number") return 0;
  const raw = Number((hero?.standard_level_up_upgrades as Record<string, unknown> | undefined)?.MODIFIER_VALUE_BOON_COUNT);
  const per = Number.isFinite(raw) && raw !== 0 ? raw : 1;
  let boons = 0;
  for (let l = 2; l <= level; l += 1) if (info[String(l)]?.use_standard_upgrade) boons += per;
  return boons;
}

// 12,345 → 12.3k, 12,000 → 12k, 999 → 999.
export function soulsText(value: unknown): string {
  if (typeof value !== "number" || !Number.isFinite(value)) return "—";
  if (Math.abs(value) >= 1000) return `${(value / 1000).toFixed(1).replace(/\.0$/, "")}k`;
  return String(Math.round(value));
}

const round2 = (n: number) => Math.round(n * 100) / 100;

export interface ShopRow {
  category: "weapon" | "vitality" | "spirit";
  spent: number;
  current: number;
  next: { bonus: number; threshold: number } | null;
  fill: number;
  efficiency: number;
}

export function shopRow(hero: Hero | null | undefined, items: readonly Item[], category: ShopRow["category"]): ShopRow {
  const spent = items.filter((i) => i.item_slot_type === category).reduce((sum, i) => sum + (Number(i.cost) || 0), 0);
  const tiers = listOr<{ gold_threshold: number; bonus: number }>(
    (hero?.cost_bonuses as Record<string, unknown> | undefined)?.[category],
  );
  let current = 0;
  for (const tier of tiers) if (tier.gold_threshold <= spent) current = tier.bonus;
  const nextTier = tiers.find((tier) => tier.gold_threshold > spent);
  const last = tiers.length ? tiers[tiers.length - 1].gold_threshold : 0;
  return {
    category,
    spent,
    current: round2(current),
    next: nextTier ? { bonus: round2(nextTier.bonus), threshold: nextTier.gold_threshold } : null,
    fill: last > 0 ? Math.min(100, (spent / last) * 100) : 0,
    efficiency: current > 0 && spent > 0 ? round2(current / (spent / 100)) : 0,
  };
}

export const kSouls = (n: unknown) => (typeof n === "number" && Number.isFinite(n) ? `${(n / 1000).toFixed(1)}k` : "0.0k");

export interface LiveModifier {
  id?: unknown;
  name?: string;
  source?: string;
  source_token?: string | number;
  remaining?: number | null;
  stacks?: number;
  relation?: string;
  caster_slot?: number;
  label?: string;
  fields?: { name: string; value: unknown }[];
}

const SYSTEM_PARTS = ["combatstatus", "crowdcontrol_diminish", "_watcher", "slide", "dash", "stamina_regen_jump", "heroupgradebonuses", "barriertracker"];
export const isSystemModifier = (m: LiveModifier) => {
  const text = `${m.name ?? ""} ${m.source ?? ""}`.toLowerCase();
  return SYSTEM_PARTS.some((part) => text.includes(part));
};
export const isPickup = (m: LiveModifier) => {
  const name = (m.name ?? "").toLowerCase();
  return name.includes("permanentpickup") || name.includes("powerup");
};

export interface PickupGroup {
  stat: string;
  percent: boolean;
  total: number;
  values: { value: number; count: number }[];
}

// "+5 Bonus Health · +2% Fire Rate" with 3 stacks adds 15 and 6.
export function pickupGroups(modifiers: readonly LiveModifier[]): PickupGroup[] {
  const groups = new Map<string, PickupGroup>();
  for (const m of modifiers) {
    if (!isPickup(m) || isSystemModifier(m)) continue;
    const stacks = typeof m.stacks === "number" && m.stacks > 1 ? m.stacks : 1;
    for (const part of String(m.label ?? "").split("·")) {
      const parsed = /^\s*([+-]?\d+(?:\.\d+)?)\s*(%?)\s*(.+?)\s*$/.exec(part);
      if (!parsed) continue;
      const value = Number(parsed[1]) * stacks;
      const percent = parsed[2] === "%";
      const stat = parsed[3];
      const key = `${stat}|${percent}`;
      const group = groups.get(key) ?? { stat, percent, total: 0, values: [] };
      group.total = round2(group.total + value);
      const existing = group.values.find((v) => v.value === value);
      if (existing) existing.count += 1;
      else group.values.push({ value, count: 1 });
      groups.set(key, group);
    }
  }
  return [...groups.values()]
    .sort((a, b) => a.stat.localeCompare(b.stat))
    .map((g) => ({ ...g, values: [...g.values].sort((a, b) => a.value - b.value) }));
}

export const pickupTitle = (stat: string) => `${stat.replace(/^bonus /i, "")} Pickups`;

const nonZero = (p: Provided) => p.value !== undefined && p.value !== null && p.value !== "" && Number(p.value) !== 0;
export const providedShown = (provided: readonly Provided[] | undefined) => (provided ?? []).filter(nonZero);

export function providedText(p: Provided): string {
  const n = Number(p.value);
  const number = Number.isInteger(n) ? String(n) : String(round2(n));
  return `${n > 0 ? "+" : ""}${number}${p.scales ? "+" : ""} ${readable(p.label ?? "")}`;
}

// "upgrade_fire_rateBonus" → "Fire Rate Bonus".
export function readable(text: string): string {
  return text
    .replace(/^(upgrade_|citadel_ability_|ability_)/, "")
    .replace(/_/g, " ")
    .replace(/([a-z0-9])([A-Z])/g, "$1 $2")
    .split(" ")
    .map((word) => (word ? word[0].toUpperCase() + word.slice(1) : word))
    .join(" ");
}

export const modifierClassName = (name: string) => name.replace(/^(CCitadel_Modifier_|CCitadel_|CModifier_)/, "");

export interface Ground {
  weaponPower?: number;
  armorPower?: number;
  techPower?: number;
  health?: number;
  maxHealth?: number;
  netWorth?: number;
  level?: number;
  barrierMax: number;
  barrierCurrent: number;
  shieldHealth: number;
}

const fieldSum = (modifiers: readonly LiveModifier[], name: string) =>
  modifiers.reduce(
    (sum, m) => sum + (m.fields ?? []).filter((f) => f.name === name).reduce((s, f) => s + (Number.isFinite(Number(f.value)) ? Number(f.value) : 0), 0),
    0,
  );

export function groundOf(player: Partial<LivePlayer>, modifiers: readonly LiveModifier[]): Ground {
  return {
    weaponPower: player.weapon_power,
    armorPower: player.armor_power,
    techPower: player.tech_power,
    health: player.health,
    maxHealth: player.max_health,
    netWorth: player.net_worth,
    level: player.level,
    barrierMax: fieldSum(modifiers, "m_flMaxHealth"),
    barrierCurrent: fieldSum(modifiers, "m_flCurrentHealth"),
    shieldHealth: fieldSum(modifiers, "m_flShieldHealth"),
  };
}

export interface ValidationCell {
  label: string;
  computed: number | undefined;
  read: number | undefined;
  match: boolean;
}

const shopEntry = (surface: Surface, key: string) =>
  (surface.breakdown[key] ?? []).find((c) => c.source === "Shop Bonus")?.value ?? 0;

export function validationCells(surface: Surface, ground: Ground): ValidationCell[] {
  const cell = (label: string, computed: number | undefined, read: number | undefined): ValidationCell => ({
    label,
    computed,
    read,
    match: read !== undefined && computed !== undefined && Math.abs(read - computed) < 0.51,
  });
  const stat = (key: string) => Math.round(surface.stats[key] ?? 0);
  return [
    cell("Weapon shop %", shopEntry(surface, "EBaseWeaponDamageIncrease"), ground.weaponPower),
    cell("Spirit shop", shopEntry(surface, "ETechPower"), ground.techPower),
    cell("Vitality shop %", shopEntry(surface, "EMaxHealth"), ground.armorPower),
    cell("Max HP (eff)", stat("EMaxHealth"), ground.maxHealth),
    cell("Barrier", stat("EBarrierHealth"), Math.round(ground.barrierMax)),
  ];
}
