// The ability tooltip built from the catalogue entry and the computed
// display map: headline numbers, sections with their promoted boxes and
// plain properties, and the three upgrade tiers.
import DOMPurify from "dompurify";

import type { DisplayValues } from "../derive";

export interface ScaleFunction {
  specific_stat_scale_type?: string;
  class_name?: string;
}
export interface AbilityProperty {
  value?: unknown;
  label?: string;
  prefix?: string;
  postfix?: string;
  decimals?: number;
  icon?: string;
  css_class?: string;
  scale_function?: ScaleFunction;
}
export interface InfoSection {
  loc_string?: string;
  properties_block?: { loc_string?: string; properties?: { important_property?: string }[] }[];
  basic_properties?: string[];
}
export interface AbilityEntry {
  name?: string;
  class_name?: string;
  properties?: Record<string, AbilityProperty>;
  description?: { t1_desc?: string; t2_desc?: string; t3_desc?: string };
  tooltip_details?: { info_sections?: InfoSection[] };
  upgrades?: { property_upgrades?: { name: string; bonus: unknown; upgrade_type?: string; scale_stat_filter?: string }[] }[];
  [field: string]: unknown;
}

export const ASSETS = "/assets-api-res/";

export const SCALINGS: Readonly<Record<string, { icon: string; text: string; scale: string }>> = {
  ETechPower: { icon: "icons/keystat_spirit_arrow.png", text: "Scales with Spirit Power", scale: "spirit" },
  scale_function_tech_damage: { icon: "icons/keystat_spirit_arrow.png", text: "Scales with Spirit Power", scale: "spirit" },
  ELevelUpBoons: { icon: "icons/keystat_boon_arrow.png", text: "Scales with Boons", scale: "boon" },
  ELightMeleeDamage: { icon: "icons/keystat_melee_arrow.png", text: "Scales with Melee Damage", scale: "melee" },
};

const HEADER_ATTRIBUTES: readonly { key: string; icon: string; unit: string }[] = [
  { key: "AbilityCharges", icon: "images/upgrades/property_cast.png", unit: "" },
  { key: "AbilityCooldownBetweenCharge", icon: "images/upgrades/property_charge_cooldown.svg", unit: "s" },
  { key: "AbilityCooldown", icon: "images/upgrades/property_cooldown_large.png", unit: "s" },
];
const NEVER_SUBHEADER = new Set([
  ...HEADER_ATTRIBUTES.map((a) => a.key),
  "AbilityUnitTargetLimit",
  "AbilityCastDelay",
  "AbilityPostCastDuration",
  "AbilityResourceCost",
]);
export const TIER_ICON = "icons/ap_icon_unfilled.svg";
export const TIER_LABELS = ["1", "2", "5"] as const;

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const asNumber = (v: unknown) => (typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : NaN);

// 0, "0", "-0.0", "0m", "0.0s", "" and a missing value count as zero.
export function isZero(value: unknown): boolean {
  if (value === undefined || value === null) return true;
  if (typeof value === "number") return value === 0;
  if (typeof value !== "string") return false;
  const text = value.trim();
  if (text === "") return true;
  if (/^[+-]?0*\.?0*$/.test(text)) return true;
  const lead = /^([+-]?\d*\.?\d+)\s*[a-z%]+$/i.exec(text);
  return lead !== null && Number(lead[1]) === 0;
}

const dropTrailingZeros = (text: string) => (text.includes(".") ? text.replace(/0+$/, "").replace(/\.$/, "") : text);

// A property's value as the game writes it, with `decimals` or the value's
// own precision; "{s:sign}" puts "+" before positive numbers.
export function valueText(value: unknown, decimals?: number, prefix?: string): string {
  let n = asNumber(value);
  if (Number.isNaN(n) && typeof value === "string") n = Number(value.replace(/[^0-9.-]/g, "") || "x");
  const sign = prefix === "{s:sign}" ? (Number.isFinite(n) && n > 0 ? "+" : "") : (prefix ?? "");
  if (!Number.isFinite(n)) return `${sign}${String(value ?? "")}`;
  const places = decimals ?? (String(value).includes(".") ? 1 : 0);
  const fixed = n.toFixed(places);
  return sign + (places === 0 ? fixed.replace(/\.0$/, "") : dropTrailingZeros(fixed));
}

export interface Resolved {
  key: string;
  prop: AbilityProperty;
  base: number;
  afterTier: unknown;
  scale: unknown;
  final: unknown;
}

export function resolveProperties(entry: AbilityEntry, display: Record<string, DisplayValues> = {}): Map<string, Resolved> {
  const out = new Map<string, Resolved>();
  for (const [key, prop] of Object.entries(entry.properties ?? {})) {
    const d = display[key] ?? {};
    const raw = asNumber(prop.value);
    const base = finite(d.originalBaseValue) ? d.originalBaseValue : Number.isFinite(raw) ? raw : 0;
    out.set(key, {
      key,
      prop,
      base,
      afterTier: d.valueAfterTierMods ?? base,
      scale: d.statScaleAfterTierMods,
      final: d.finalValue ?? (Number.isFinite(raw) ? base : prop.value),
    });
  }
  return out;
}

export function sectionProperties(entry: AbilityEntry): Set<string> {
  const keys = new Set<string>();
  for (const section of entry.tooltip_details?.info_sections ?? []) {
    for (const block of section.properties_block ?? [])
      for (const p of block.properties ?? []) if (p.important_property) keys.add(p.important_property);
    for (const key of section.basic_properties ?? []) keys.add(key);
  }
  return keys;
}

const ownDecimals = (r: Resolved) => r.prop.decimals ?? (String(r.final).includes(".") ? 1 : 0);
const trailingUnit = (value: unknown) => /([a-z%]+)\s*$/i.exec(String(value))?.[1] ?? "";

export interface HeadStat {
  key: string;
  icon: string;
  value: string;
  unit: string;
}

export function headerAttributes(resolved: Map<string, Resolved>, sections: Set<string>): HeadStat[] {
  const out: HeadStat[] = [];
  for (const attr of HEADER_ATTRIBUTES) {
    const r = resolved.get(attr.key);
    if (!r || sections.has(attr.key) || isZero(r.final)) continue;
    out.push({ key: attr.key, icon: r.prop.icon ?? ASSETS + attr.icon, value: valueText(r.final, ownDecimals(r)), unit: r.prop.postfix ?? attr.unit });
  }
  return out;
}

export function subHeaderStats(resolved: Map<string, Resolved>, sections: Set<string>, shown: readonly HeadStat[]): HeadStat[] {
  const out: HeadStat[] = [];
  for (const r of resolved.values()) {
    if (!r.prop.label || isZero(r.final)) continue;
    if (!(r.key.startsWith("Ability") || r.key.toLowerCase().includes("radius"))) continue;
    if (NEVER_SUBHEADER.has(r.key) || sections.has(r.key) || shown.some((s) => s.key === r.key)) continue;
    const places = ownDecimals(r);
    const n = asNumber(String(r.final).replace(/[a-z%]+\s*$/i, ""));
    let number = Number.isFinite(n) ? n.toFixed(places) : String(r.final);
    if (Number.isFinite(n) && places > 0) number = dropTrailingZeros(number);
    const sign = r.prop.prefix === "{s:sign}" && n > 0 ? "+" : "";
    out.push({ key: r.key, icon: r.prop.icon ?? "", value: sign + number, unit: r.prop.postfix ?? trailingUnit(r.final) });
  }
  return out;
}

export interface ScalingBadge {
  icon: string;
  text: string;
  factor: string;
  difference: string | null;
  negative: boolean;
}

const round2 = (n: number) => Math.round(n * 100) / 100;

export function scalingBadge(r: Resolved): ScalingBadge | null {
  const fn = r.prop.scale_function;
  const scale = r.scale;
  if (!fn || !finite(scale) || scale === 0 || round2(scale) === 0) return null;
  const row = SCALINGS[fn.specific_stat_scale_type ?? ""] ?? SCALINGS[fn.class_name ?? ""];
  if (!row) return null;
  let difference: string | null = null;
  if (finite(r.final) && finite(r.afterTier) && Math.abs(r.final - r.afterTier) > 0.001) {
    const delta = r.final - r.afterTier;
    difference = ` (${delta > 0 ? "+" : "-"}${Math.abs(delta).toFixed(1)}${r.prop.postfix ?? ""})`;
  }
  return {
    icon: ASSETS + row.icon,
    text: row.text,
    factor: `x${round2(scale)}`,
    difference,
    negative: finite(r.final) && r.final < r.base,
  };
}

export interface BoxBlock {
  title?: string;
  boxes: Resolved[];
}

export function promotedBlocks(section: InfoSection, resolved: Map<string, Resolved>): BoxBlock[] {
  const blocks: BoxBlock[] = [];
  for (const block of section.properties_block ?? []) {
    const boxes = (block.properties ?? [])
      .map((p) => (p.important_property ? resolved.get(p.important_property) : undefined))
      .filter((r): r is Resolved => Boolean(r && r.prop.label && !isZero(r.final)));
    if (boxes.length) blocks.push({ title: block.loc_string || undefined, boxes });
  }
  return blocks;
}

export const basicProperties = (section: InfoSection, resolved: Map<string, Resolved>): Resolved[] =>
  (section.basic_properties ?? [])
    .map((key) => resolved.get(key))
    .filter((r): r is Resolved => Boolean(r && r.prop.label && !isZero(r.final)));

// What one tier adds: its description, else its property upgrades.
export type TierContent = { html: string } | { lines: string[] } | { text: string };

export function tierContent(entry: AbilityEntry, tier: 0 | 1 | 2): TierContent {
  const description = entry.description?.[(["t1_desc", "t2_desc", "t3_desc"] as const)[tier]];
  if (description) return { html: description };
  const upgrades = entry.upgrades?.[tier]?.property_upgrades;
  if (!upgrades) return { text: "Details not specified" };
  const lines = upgrades.filter((u) => !isZero(u.bonus)).map((u) => upgradeLine(entry, u));
  return lines.length ? { lines } : { text: "No effective change" };
}

export function upgradeLine(entry: AbilityEntry, upgrade: { name: string; bonus: unknown; upgrade_type?: string; scale_stat_filter?: string }): string {
  const base = entry.properties?.[upgrade.name];
  if (!base?.label) return `${upgrade.name}: ${String(upgrade.bonus)}`;
  if (upgrade.upgrade_type === "EAddToScale") {
    const n = asNumber(upgrade.bonus);
    const filter = upgrade.scale_stat_filter ?? "";
    const scaleName = SCALINGS[filter]?.text.replace(/^Scales with /, "") ?? filter;
    return `${n > 0 ? "+" : ""}${Number.isFinite(n) ? n.toFixed(3) : String(upgrade.bonus)} ${base.label} (${scaleName} Scaling)`;
  }
  const text = String(upgrade.bonus).trim();
  const parts = /^([+-]?\d*\.?\d+)\s*(.*)$/.exec(text);
  let number = parts ? parts[1] : text;
  const unit = base.postfix || (parts ? parts[2] : "");
  if (parts && Number(number) > 0 && !number.startsWith("+")) number = `+${number}`;
  if (number === "+0") number = "0";
  return `${number}${unit} ${base.label}`;
}

const INLINE = /\{g:citadel_inline_attribute:'([^']*)'\}/g;
const escapeHtml = (text: string) =>
  text.replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c] ?? c);

// Catalogue HTML with its inline attributes highlighted, through DOMPurify
// with its default rules: what it removes never reaches the page.
export function catalogueHtml(html: string): string {
  const replaced = html.replace(INLINE, (_, name: string) => `<span class="bl-inline-attribute">${escapeHtml(name.replace(/_/g, " "))}</span>`);
  return DOMPurify.sanitize(replaced);
}
