// What one saved-clip notice says, from its clip and the hero catalogue.
import { fileUrl } from "../bridge";
import type { Hero } from "../catalog";
import { clipGrade, type ClipGrade } from "./clipGrade";
import type { ClipItem } from "./clipItem";
import { killCount, killStreakLabel } from "./killStreak";
import { modeLabel } from "./modeLabel";

const FACTOR_ORDER = ["rejuv", "kill", "ult", "assist", "parry", "burst", "death"] as const;
type Factor = (typeof FACTOR_ORDER)[number];

const WORDS: Record<Factor, [string, string]> = {
  kill: ["KILL", "KILLS"],
  ult: ["ULT", "ULTS"],
  assist: ["ASSIST", "ASSISTS"],
  parry: ["PARRY", "PARRIES"],
  burst: ["BURST", "BURSTS"],
  rejuv: ["REJUV SECURE", "REJUV SECURES"],
  death: ["DEATH", "DEATHS"],
};

const isFactor = (value: unknown): value is Factor => typeof value === "string" && Object.hasOwn(WORDS, value);

export interface FactorChip {
  type: Factor;
  count: number;
  text: string;
}

export interface ClipNoticeContent {
  title: string;
  grade: ClipGrade | null;
  points: string | null;
  meta: string;
  picture: { kind: "thumbnail" | "hero"; src: string } | null;
  chips: FactorChip[];
}

export function factorChips(item: ClipItem): FactorChip[] {
  const counts = new Map<Factor, number>();
  for (const event of item.events) if (isFactor(event.type)) counts.set(event.type, (counts.get(event.type) ?? 0) + 1);
  if (counts.size === 0 && isFactor(item.eventType)) counts.set(item.eventType, 1);
  if (counts.has("kill")) counts.set("kill", Math.max(killCount(item), 1));
  return FACTOR_ORDER.filter((type) => counts.has(type)).map((type) => {
    const count = counts.get(type)!;
    // A run of kills is named as its score names it.
    if (type === "kill" && count > 1) return { type, count, text: killStreakLabel(count).toUpperCase() };
    return { type, count, text: `${count} ${WORDS[type][count === 1 ? 0 : 1]}` };
  });
}

// Minutes, a colon and two-digit seconds (seconds floored).
export function minutesSeconds(seconds: number): string {
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

function modeText(mode: unknown): string | null {
  if (typeof mode === "string") return mode || null;
  if (typeof mode === "object" && mode !== null) {
    const named = mode as Record<string, unknown>;
    const text = named.game_mode ?? named.match_mode ?? named.name;
    return text === undefined || text === null || text === "" ? null : String(text);
  }
  return null;
}

export function clipNoticeContent(item: ClipItem, heroesById: Record<number, Hero>): ClipNoticeContent {
  const hero = typeof item.heroId === "number" ? heroesById[item.heroId] : undefined;
  const chips = factorChips(item);
  const word = chips.some((chip) => chip.type !== "death") ? "HIGHLIGHT" : "CLIP";
  const title = hero?.name ? `${hero.name} ${word} SAVED` : `${word} SAVED`;
  const hasScore = typeof item.impactScore === "number";
  const duration = typeof item.duration === "number" && item.duration > 0 ? minutesSeconds(item.duration) : null;
  const meta = [modeLabel(item) ?? modeText(item.matchMode), duration].filter(Boolean).join(" · ");
  let picture: ClipNoticeContent["picture"] = null;
  if (item.thumbnailPath) picture = { kind: "thumbnail", src: fileUrl(item.thumbnailPath) };
  else if (hero?.images?.icon_hero_card) picture = { kind: "hero", src: hero.images.icon_hero_card };
  return {
    title,
    grade: hasScore ? clipGrade(item.impactScore) : null,
    points: hasScore ? `${item.impactScore} PTS` : null,
    meta,
    picture,
    chips,
  };
}
