// The small formatting rules of a clip card, which the gallery's group
// headers reuse: the relative date, the duration, the type chips and the
// name a card shows.
import type { Hero } from "../../../services/catalog";
import { killCount, killStreakLabel, type ClipItem } from "../../../services/notices";

const DAY_MS = 86_400_000;

// A formatter is costly to build and every card shows a date.
const dateFormats = new Map<string, Intl.DateTimeFormat>();
function dateText(time: number, locale?: string): string {
  const key = locale ?? "";
  let format = dateFormats.get(key);
  if (!format) dateFormats.set(key, (format = new Intl.DateTimeFormat(locale)));
  return format.format(time);
}

export function relativeDate(time: number | null | undefined, now = Date.now(), locale?: string): string {
  if (typeof time !== "number" || !Number.isFinite(time) || time <= 0) return "";
  const days = Math.floor((now - time) / DAY_MS);
  if (days <= 0) return "Today";
  if (days === 1) return "Yesterday";
  if (days < 7) return `${days} days ago`;
  return dateText(time, locale);
}

export function clipDuration(seconds: unknown): string {
  if (typeof seconds !== "number" || !Number.isFinite(seconds) || seconds <= 0) return "0:00";
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

export const CHIP_LABELS: Readonly<Record<string, string>> = {
  kill: "Kill",
  death: "Death",
  assist: "Assist",
  ult: "Ult",
  parry: "Parry",
  burst: "Burst",
  rejuv: "Rejuv",
  manual: "Manual",
};

const labelled = (type: unknown): type is string => typeof type === "string" && Object.hasOwn(CHIP_LABELS, type);

export interface TypeChip {
  // The event type, which also names the chip's colour; "more" for the last
  // chip that counts the ones left out.
  type: string;
  text: string;
}

export const GRID_CHIPS = 5;
export const COMPACT_CHIPS = 4;

export function typeChips(clip: ClipItem, max: number): TypeChip[] {
  if (clip.kind === "match" || clip.eventType === "match") return [];
  let types = clip.events.map((event) => event.type).filter(labelled);
  if (types.length === 0 && labelled(clip.eventType)) types = [clip.eventType];
  if (types.length === 0) return [];
  // The kills are one chip, where the first one falls, named as the score
  // names the run.
  const kills = types.includes("kill") ? killStreakLabel(killCount(clip)) : null;
  types = types.filter((type, index) => type !== "kill" || types.indexOf("kill") === index);
  if (types.every((type) => type === types[0])) {
    const count = types.length > 1 ? ` ×${types.length}` : "";
    return [{ type: types[0], text: types[0] === "kill" ? kills! : `${CHIP_LABELS[types[0]]}${count}` }];
  }
  const chips = types.map((type) => ({ type, text: type === "kill" ? kills! : CHIP_LABELS[type] }));
  if (chips.length <= max) return chips;
  return [...chips.slice(0, max), { type: "more", text: `+${chips.length - max}` }];
}

export const heroName = (hero: Hero | undefined): string | null =>
  typeof hero?.name === "string" && hero.name !== "" ? hero.name : null;

export function displayName(clip: ClipItem, hero: Hero | undefined): string {
  if (clip.title) return clip.title;
  return heroName(hero) ?? "Unknown Hero";
}
