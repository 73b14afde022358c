// The game's stat keys with their display rules, the three panels' stat
// lists, and a stat's value text.
import type { Hero } from "../../services/catalog";

export interface StatDef {
  label: string;
  icon: string | null; // under "/assets-api-res/"
  tinted?: boolean;
  prefix?: string;
  unit?: string;
  decimals?: number;
  multiplier?: boolean;
}

const P = "icons/icons/properties/";
const def = (label: string, icon: string | null, rest: Omit<StatDef, "label" | "icon"> = {}): StatDef => ({ label, icon, ...rest });

export const STAT_DEFS: Readonly<Record<string, StatDef>> = {
  EMaxHealth: def("Max Health", `${P}health.svg`, { tinted: true }),
  EBaseHealthRegen: def("Health Regen", `${P}health_regen.svg`, { tinted: true, decimals: 2 }),
  EHealingOutput: def("Heal Amp", `${P}healing_booster.svg`, { tinted: true, unit: "%", multiplier: true }),
  EOOCHealthRegen: def("Non-Combat Regen", `${P}health_regen.svg`, { tinted: true }),
  EBulletArmorDamageReduction: def("Bullet Resist", `${P}armor_bullet_color.svg`, { unit: "%" }),
  ETechArmorDamageReduction: def("Spirit Resist", `${P}armor_spirit_color.svg`, { unit: "%" }),
  EMeleeResist: def("Melee Resist", `${P}armor_melee_color.svg`, { unit: "%" }),
  EDebuffResist: def("Debuff Resist", `${P}debuff_remove.svg`, { tinted: true, unit: "%" }),
  ECritDamageReceivedScale: def("Crit Reduction", `${P}damage_crit_color.svg`, { unit: "%", multiplier: true }),
  EMaxMoveSpeed: def("Move Speed", `${P}move_speed.svg`, { tinted: true, unit: "m/s", decimals: 1 }),
  ESprintSpeed: def("Sprint Speed", `${P}move_sprint.svg`, { tinted: true, unit: "m/s", decimals: 1 }),
  EZiplineMoveSpeed: def("Zipline Speed", "icons/zipline.svg", { tinted: true, unit: "%" }),
  EStaminaCooldown: def("Stamina Cooldown", `${P}move_stamina_recharge.svg`, { tinted: true, unit: "s" }),
  EStaminaRegenIncrease: def("Stamina Recovery", `${P}move_stamina_recharge.svg`, { tinted: true, prefix: "+", unit: "%" }),
  EStamina: def("Stamina", `${P}move_stamina.svg`, { tinted: true }),
  EDashSpeedInMeters: def("Dash Speed", `${P}move_stamina.svg`, { tinted: true, unit: "m", decimals: 1 }),
  EWeaponDPS: def("DPS", "icons/icon_damage_force.svg", { decimals: 1 }),
  EDmgPerMag: def("Dmg/Mag", "images/upgrades/mods_weapon/clip_size.png", { decimals: 1 }),
  EBulletDamage: def("Bullet Damage", `${P}damage_bullet_color.svg`, { decimals: 1 }),
  EBaseWeaponDamageIncrease: def("Weapon Damage", `${P}damage_bullet_color.svg`, { unit: "%" }),
  ERoundsPerSecond: def("Shots per Second", `${P}fire_rate.svg`, { tinted: true, decimals: 2 }),
  EFireRate: def("Fire Rate", `${P}fire_rate.svg`, { tinted: true, unit: "%" }),
  EClipSize: def("Ammo", `${P}ammo_clip_size.svg`, { tinted: true }),
  EClipSizeIncrease: def("Clip Size Increase", `${P}ammo_clip_size.svg`, { tinted: true, unit: "%" }),
  EReloadTime: def("Reload Time", `${P}ammo_reload.svg`, { tinted: true, unit: "s", decimals: 2 }),
  EReloadSpeed: def("Reload Reduction", `${P}ammo_reload.svg`, { tinted: true, unit: "%", multiplier: true }),
  EBulletSpeed: def("Bullet Velocity", `${P}bullet_velocity.svg`, { tinted: true, unit: "m/s", decimals: 0 }),
  EBulletSpeedIncrease: def("Bullet Velocity Increase", `${P}bullet_velocity.svg`, { tinted: true, unit: "%" }),
  EBulletLifesteal: def("Bullet Lifesteal", `${P}health_stealing_bullets_color.svg`, { unit: "%" }),
  ECritDamageBonusScale: def("Crit Bonus Scale", `${P}damage_crit_color.svg`, { unit: "%" }),
  ELightMeleeDamage: def("Light Melee Damage", `${P}melee.svg`, { tinted: true, decimals: 0 }),
  EHeavyMeleeDamage: def("Heavy Melee Damage", `${P}melee.svg`, { tinted: true, decimals: 0 }),
  ETechCooldown: def("Ability Cooldown", `${P}cooldown.svg`, { tinted: true, unit: "%", multiplier: true }),
  ETechDuration: def("Ability Duration", `${P}duration.svg`, { tinted: true, unit: "%", multiplier: true }),
  ETechRange: def("Ability Range", `${P}range.svg`, { tinted: true, unit: "%", multiplier: true }),
  ETechRadius: def("Ability Radius", `${P}range.svg`, { tinted: true, unit: "%", multiplier: true }),
  ETechLifesteal: def("Spirit Lifesteal", `${P}health_stealing_spirit_color.svg`, { unit: "%" }),
  EMaxChargesIncrease: def("Max Charges Increase", `${P}charge.svg`, { tinted: true }),
  ETechCooldownBetweenChargeUses: def("Charge Cooldown", "icons/upgrades/property_charge_cooldown.svg", { tinted: true, unit: "%", multiplier: true }),
  ETechPower: def("Spirit Power", "icons/keystat_spirit.png"),
  EWeaponBullets: def("Bullets/Shot", null),
  EWeaponBurstShotCount: def("Shots/Burst", null),
  EWeaponIntraBurstCycleTime: def("Intra-Burst Time", null, { unit: "s", decimals: 2 }),
  ECrouchSpeed: def("Crouch Speed", "images/upgrades/property_move_speed_large.png", { unit: "m/s" }),
  EMoveAcceleration: def("Move Acceleration", "images/upgrades/property_move_speed_large.png"),
  EWeaponPower: def("Weapon Power", "icons/icon_damage_force.svg"),
  EWeaponPowerScale: def("Weapon Power Scale", "icons/icon_damage_force.svg"),
  EProcBuildUpRateScale: def("Proc Buildup Rate Scale", null, { multiplier: true }),
  EAbilityResourceMax: def("Ability Resource Max", null),
  EAbilityResourceRegenPerSecond: def("Ability Resource Regen", null, { unit: "/s" }),
  EFlatBulletArmor: def("Bullet Armor (Flat)", "icons/icon_armor_force.svg"),
  EFlatTechArmor: def("Spirit Armor (Flat)", "icons/icon_armor_mystic.svg"),
  EBarrierHealth: def("Barrier Health", `${P}armor.svg`),
  EWeaponRecoilReduction: def("Weapon Recoil Reduction", "images/upgrades/property_range.png", { unit: "%" }),
  EWeaponRangeIncrease: def("Weapon Range Increase", "images/upgrades/property_range.png", { unit: "m" }),
  EWeaponZoomIncrease: def("Weapon Zoom Increase", "images/upgrades/property_range.png", { unit: "%" }),
  EMeleeAttackSpeed: def("Melee Attack Speed", "images/damage_melee.png", { unit: "%" }),
  ESlowResistance: def("Slow Resistance", "images/upgrades/property_move_speed_large.png", { unit: "%", multiplier: true }),
  EAirControl: def("Air Control", "images/upgrades/property_move_speed_large.png", { unit: "%" }),
};

export type Panel = "weapon" | "vitality" | "spirit";
export const PANELS: readonly Panel[] = ["weapon", "vitality", "spirit"];

export const DEFAULT_PANEL_STATS: Readonly<Record<Panel, readonly string[]>> = {
  weapon: ["EWeaponDPS", "EBulletDamage", "EBaseWeaponDamageIncrease", "ERoundsPerSecond", "EClipSize", "EDmgPerMag", "EReloadTime", "EBulletLifesteal"],
  vitality: ["EMaxHealth", "EBulletArmorDamageReduction", "ETechArmorDamageReduction", "EBaseHealthRegen", "EMaxMoveSpeed", "ESprintSpeed", "EDashSpeedInMeters"],
  spirit: ["ETechPower", "ETechCooldown", "ETechRange", "ETechDuration", "ETechLifesteal"],
};

const strings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : []);

// The hero's own lists for a panel (duplicates and unknown keys dropped),
// else the defaults; the vitality panel always shows the barrier.
export function panelStats(hero: Hero | null | undefined, panel: Panel): string[] {
  const display = (hero?.shop_stat_display as Record<string, Record<string, unknown>> | undefined)?.[`${panel}_stats_display`];
  const listed: string[] = [];
  for (const key of [...strings(display?.display_stats), ...strings(display?.other_display_stats)])
    if (STAT_DEFS[key] && !listed.includes(key)) listed.push(key);
  const stats = listed.length ? listed : [...DEFAULT_PANEL_STATS[panel]];
  if (panel === "vitality" && !stats.includes("EBarrierHealth")) {
    const crit = stats.indexOf("ECritDamageReceivedScale");
    if (crit >= 0) stats.splice(crit + 1, 0, "EBarrierHealth");
    else stats.push("EBarrierHealth");
  }
  return stats;
}

// Sign, number and unit as the game's panels write them; "—" without a
// number.
export function statValueText(key: string, value: unknown): string {
  if (typeof value !== "number" || !Number.isFinite(value)) return "—";
  const statDef = STAT_DEFS[key];
  const r = statDef?.multiplier ? (value - 1) * 100 : value;
  const text = r.toFixed(statDef?.decimals ?? 0);
  const number = Number(text);
  let sign = statDef?.prefix ?? "";
  if (!statDef?.prefix && number > 0 && (statDef?.multiplier || statDef?.unit === "%")) sign = "+";
  if (number === 0) sign = "";
  const shown = number === 0 ? (0).toFixed(statDef?.decimals ?? 0) : text;
  return `${sign}${shown}${statDef?.unit ?? ""}`;
}

export const statLabel = (key: string) => STAT_DEFS[key]?.label ?? key;
