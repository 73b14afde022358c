// Display rules of the live roster and the lobby view.
import type { LivePlayer } from "../../services/types";

export function teamName(team: unknown): string {
  if (team === null || team === undefined || team === "") return "—";
  if (team === 2) return "Hidden King";
  if (team === 3) return "Archmother";
  return `Team ${String(team)}`;
}

export const STAT_COLUMNS: readonly { key: keyof LivePlayer & string; heading: string; grouped: boolean }[] = [
  { key: "level", heading: "Lvl", grouped: false },
  { key: "kills", heading: "K", grouped: false },
  { key: "deaths", heading: "D", grouped: false },
  { key: "assists", heading: "A", grouped: false },
  { key: "net_worth", heading: "Souls", grouped: true },
  { key: "last_hits", heading: "LH", grouped: false },
  { key: "denies", heading: "DN", grouped: false },
  { key: "hero_damage", heading: "Dmg", grouped: true },
  { key: "healing", heading: "Heal", grouped: true },
];

export function shortModifierName(name: string): string {
  let rest = name;
  if (rest.startsWith("CCitadel_Modifier_")) rest = rest.slice("CCitadel_Modifier_".length);
  if (rest.startsWith("CCitadel_")) rest = rest.slice("CCitadel_".length);
  if (rest.startsWith("CModifier_")) rest = rest.slice("CModifier_".length);
  else if (rest.startsWith("CModifier")) rest = rest.slice("CModifier".length);
  return rest;
}

export function relationMark(relation: unknown): string {
  if (relation === "self" || relation === "system" || relation === undefined || relation === null) return "";
  if (relation === "ally") return "▲";
  if (relation === "enemy") return "▼";
  return "•";
}

// A modifier field's value: handles and slot lists as the reader decodes
// them, other objects as JSON.
export function fieldValue(value: unknown): string {
  if (value === undefined || value === null) return "—";
  if (typeof value === "object" && !Array.isArray(value)) {
    const object = value as Record<string, unknown>;
    if ("slot" in object) return `slot ${String(object.slot)}`;
    if ("entity" in object) return String(object.entity);
    if ("count" in object) {
      const slots = Array.isArray(object.slots) ? ` [${object.slots.join(",")}]` : "";
      return `${String(object.count)}${slots}`;
    }
    return JSON.stringify(value);
  }
  if (Array.isArray(value)) return JSON.stringify(value);
  return String(value);
}

export function hpText(player: LivePlayer): string {
  const max = Number(player.max_health ?? 0);
  if (max > 0) return `${String(player.health ?? 0)}/${String(player.max_health)}`;
  return player.alive === false ? "dead" : "—";
}

export function rowKey(player: LivePlayer, position: number): string {
  if (player.steam_id) return player.steam_id;
  return `bot-${String(player.team)}-${String(player.hero_id)}-${position}`;
}

// A key/value table cell of the lobby view, or the low-priority column.
export type CellValue = { text: string; muted: boolean };
export function cellValue(value: unknown): CellValue {
  if (value === undefined || value === null || value === "") return { text: "—", muted: true };
  if (value === true) return { text: "yes", muted: false };
  if (value === false) return { text: "no", muted: true };
  if (Array.isArray(value)) return { text: String(value.length), muted: value.length === 0 };
  if (typeof value === "object") return { text: JSON.stringify(value), muted: false };
  return { text: String(value), muted: false };
}

export function memberType(type: unknown): string {
  if (type === null || type === undefined) return "—";
  const names = ["standard", "spectator", "bot", "casual"];
  return typeof type === "number" && names[type] ? names[type] : String(type);
}
