// Display rules of the match cache browser.
import type { AccountCache, CachedMatch } from "../../services/types/console";

const MODES = ["Invalid", "Normal", "1v1 Test", "Sandbox", "Street Brawl", "Explore NYC", "Internal"];

export function gameModeName(mode: unknown): string {
  if (typeof mode === "number" && MODES[mode] !== undefined) return MODES[mode];
  if (mode === null || mode === undefined) return "Mode ?";
  return `Mode ${String(mode)}`;
}

const present = (value: unknown) => value !== null && value !== undefined && value !== "";

// Metadata, salts, paths and bans: how many of the four parts we hold.
export function dataParts(entry: CachedMatch): number {
  return 1 + (present(entry.salts?.cluster) ? 1 : 0) + (entry.paths_present === true ? 1 : 0) + (Array.isArray(entry.bans) ? 1 : 0);
}

export const asIndex = (reply: unknown): CachedMatch[] => (Array.isArray(reply) ? (reply as CachedMatch[]) : []);
export const asHeroNames = (reply: unknown): Record<string, string> =>
  reply && typeof reply === "object" && !Array.isArray(reply) ? (reply as Record<string, string>) : {};
export const asAccountCache = (reply: unknown): AccountCache | null =>
  reply && typeof reply === "object" && !Array.isArray(reply) && "account" in reply ? (reply as AccountCache) : null;

export const heroName = (names: Record<string, string>, id: unknown) => names[String(id)] ?? `Hero ${String(id)}`;

export function localHero(entry: CachedMatch, account: AccountCache | null): unknown {
  const local = account?.local_account_id;
  if (local === null || local === undefined || !Array.isArray(entry.players)) return undefined;
  return entry.players.find((player) => String(player.account_id) === String(local))?.hero_id;
}

export function bansText(entry: CachedMatch, names: Record<string, string>): string | null {
  if (!Array.isArray(entry.bans)) return null;
  return entry.bans.length === 0 ? "no bans" : entry.bans.map((id) => heroName(names, id)).join(", ");
}

export const NO_UPGRADE = "No upgrade — already had full paths, or the CDN .meta isn't available yet.";
export const bansNotResolved = (note: unknown) =>
  `Bans not resolved: ${typeof note === "string" && note ? note : "salts missing or replay not ready yet"}.`;
