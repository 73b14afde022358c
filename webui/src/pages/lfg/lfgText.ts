// The party finder's fixed tables and the texts that follow from a party:
// regions, queue types, the rank scale of the range slider, how a range
// reads, and how hero choices sort.
import type { Hero } from "../../services/catalog";
import { serviceNumber, serviceText } from "../../services/stores/serviceText";
import type { HeroChoice, HeroPriority, LfgParty } from "../../services/types/lfg";
import { rankName } from "./ranking";

export const REGIONS: readonly { id: string; name: string }[] = [
  { id: "na_west", name: "NA West" },
  { id: "na_east", name: "NA East" },
  { id: "eu_west", name: "EU West" },
  { id: "eu_east", name: "EU East" },
  { id: "russia", name: "Russia" },
  { id: "sea", name: "Southeast Asia" },
  { id: "china", name: "China" },
  { id: "south_america", name: "South America" },
  { id: "oceania", name: "Oceania" },
  { id: "south_africa", name: "South Africa" },
  { id: "india", name: "India" },
  { id: "japan", name: "Japan" },
  { id: "south_korea", name: "South Korea" },
];

// A region the table does not know is shown as its id.
export function regionName(id: unknown, fallback = "—"): string {
  const text = serviceText(id);
  if (text === null) return fallback;
  return REGIONS.find((region) => region.id === text)?.name ?? text;
}

export const QUEUE_TYPES: readonly { value: string | null; label: string }[] = [
  { value: null, label: "Any" },
  { value: "CHILL", label: "Chill" },
  { value: "SWEATY", label: "Sweaty" },
  { value: "STREET_BRAWL", label: "Street Brawl" },
];

const MODE_LABELS: Record<string, string> = { CHILL: "Chill", SWEATY: "Sweaty", ALL: "Any", STREET_BRAWL: "Street Brawl" };

export function modeLabel(queueType: unknown): string {
  const text = serviceText(queueType);
  if (text === null) return "Any";
  return MODE_LABELS[text] ?? text;
}

// The service's verdict on the last message as a line: its text, or the
// JSON of whatever else it sent.
export function serviceErrorText(error: unknown): string | null {
  if (error === null || error === undefined) return null;
  return serviceText(error) ?? serviceText(JSON.stringify(error));
}

export function statusLabel(status: unknown): string | null {
  const text = serviceText(status);
  return text === "IN_GAME" ? "In Game" : text;
}

export const MIN_RANK = 11;
export const MAX_RANK = 116;
export const PAGE_SIZE = 12;

// Tier 1 to 11, subrank 1 to 6: 11 … 16, 21 … 26, …, 111 … 116.
export const PARTY_RANK_RANGE: readonly number[] = Array.from(
  { length: 66 },
  (_, index) => (Math.floor(index / 6) + 1) * 10 + (index % 6) + 1,
);

export const isFullRange = (min: number, max: number) => min === MIN_RANK && max === MAX_RANK;

// The range as the service takes it: both ends null for the whole scale.
export function rangeForService(min: number, max: number): { rankMin: number | null; rankMax: number | null } {
  return isFullRange(min, max) ? { rankMin: null, rankMax: null } : { rankMin: min, rankMax: max };
}

// A party's range: "Any" without ends, "A – B" with both, "A+" or "≤B" with one.
export function partyRangeText(party: LfgParty): string {
  const min = serviceNumber(party.rankMin);
  const max = serviceNumber(party.rankMax);
  if (min === null && max === null) return "Any";
  if (min !== null && max !== null) return `${rankName(min)} – ${rankName(max)}`;
  if (min !== null) return `${rankName(min)}+`;
  return `≤${rankName(max)}`;
}

// The slider's range: "Any" over the whole scale.
export function formRangeText(min: number, max: number): string {
  return isFullRange(min, max) ? "Any" : `${rankName(min)} – ${rankName(max)}`;
}

export function slotLimit(queueType: string | null): number {
  return queueType === "STREET_BRAWL" ? 3 : 5;
}

// ---- hero choices -----------------------------------------------------------

export const PRIORITY_CYCLE: readonly (HeroPriority | null)[] = [null, "STANDARD", "PRIORITY", "HIGHEST"];

const PRIORITY_RANK: Record<string, number> = { HIGHEST: 0, PRIORITY: 1, STANDARD: 2 };
const priorityRank = (priority: unknown) => (typeof priority === "string" ? (PRIORITY_RANK[priority] ?? 3) : 3);

export const PRIORITY_LABELS: Record<HeroPriority, string> = {
  STANDARD: "Standard",
  PRIORITY: "Priority",
  HIGHEST: "Highest",
};

// "The Boss" sorts as "Boss, The".
export function heroSortName(name: string): string {
  return name.startsWith("The ") ? `${name.slice(4)}, The` : name;
}

export const byHeroSortName = (a: string, b: string) => heroSortName(a).localeCompare(heroSortName(b));

// Highest before Priority before Standard before anything else, then by name.
export function sortChoices(choices: HeroChoice[], heroesById: Record<number, Hero>): HeroChoice[] {
  const name = (choice: HeroChoice) => heroesById[choice.heroId]?.name ?? "";
  return [...choices].sort(
    (a, b) => priorityRank(a.priority) - priorityRank(b.priority) || byHeroSortName(name(a), name(b)),
  );
}

// One step along the cycle: new heroes join the end as Standard, chosen
// ones keep their place with the next priority, Highest leaves the list.
export function cycleHero(choices: HeroChoice[], heroId: number): HeroChoice[] {
  const at = choices.findIndex((choice) => choice.heroId === heroId);
  if (at < 0) return [...choices, { heroId, priority: "STANDARD" }];
  const step = PRIORITY_CYCLE.indexOf(choices[at].priority);
  const next = step < 0 ? "STANDARD" : (PRIORITY_CYCLE[step + 1] ?? null);
  if (next === null) return choices.filter((_, index) => index !== at);
  return choices.map((choice, index) => (index === at ? { heroId, priority: next } : choice));
}

// Hero choices from the service: entries with a numeric hero id only.
export function choicesOf(value: unknown): HeroChoice[] {
  if (!Array.isArray(value)) return [];
  const out: HeroChoice[] = [];
  for (const entry of value) {
    if (typeof entry !== "object" || entry === null) continue;
    const heroId = serviceNumber((entry as Record<string, unknown>).heroId);
    const priority = (entry as Record<string, unknown>).priority;
    if (heroId === null) continue;
    out.push({ heroId, priority: (typeof priority === "string" ? priority : "STANDARD") as HeroPriority });
  }
  return out;
}

// Heroes a player may pick: selectable, released and not held back.
export function pickableHeroes(heroes: Hero[]): Hero[] {
  return heroes
    .filter(
      (hero) =>
        typeof hero.id === "number" &&
        typeof hero.name === "string" &&
        hero.player_selectable !== false &&
        hero.in_development !== true &&
        !hero.prerelease_only,
    )
    .sort((a, b) => byHeroSortName(a.name as string, b.name as string));
}

export function heroMinimap(hero: Hero | undefined): string | null {
  const images = hero?.images;
  const image = images?.minimap_image_webp ?? images?.minimap_image;
  return typeof image === "string" && image !== "" ? image : null;
}

// ---- parties ----------------------------------------------------------------

// The key of a party in the player's own applications, as the program keys
// them: a text id as it is, any other id as its JSON text.
export function partyKey(partyId: unknown): string {
  if (typeof partyId === "string") return partyId;
  return (JSON.stringify(partyId ?? null) ?? "null").replace(/^"+|"+$/g, "");
}

// A party is a handful of players; a larger count from the service is not
// drawn slot by slot.
export const MAX_SHOWN_SLOTS = 12;

export const hasPartyId = (party: LfgParty | null | undefined): boolean =>
  party !== null && party !== undefined && party.partyId !== undefined && party.partyId !== null;

export function emptySlots(party: LfgParty): number {
  return (serviceNumber(party.slotsNeeded) ?? 0) - (serviceNumber(party.slotsFilled) ?? 0);
}
