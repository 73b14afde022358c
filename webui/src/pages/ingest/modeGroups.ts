// The game-mode groups of the ingestion page's mode filter, in their fixed
// order, and the `modes` argument they make: null for all four, else the
// game's mode names of the chosen groups in group order.
export type ModeGroupKey = "standard" | "ranked" | "brawl" | "coop";

export interface ModeGroup {
  key: ModeGroupKey;
  label: string;
  modes: readonly string[];
}

export const MODE_GROUPS: readonly ModeGroup[] = [
  { key: "standard", label: "Standard Matches", modes: ["Standard", "Private Lobby", "Hero Labs", "New Player"] },
  { key: "ranked", label: "Ranked Matches", modes: ["Ranked"] },
  { key: "brawl", label: "Street Brawl Matches", modes: ["Street Brawl"] },
  { key: "coop", label: "Coop Bot Matches", modes: ["Co-op Bot"] },
];

export const ALL_GROUPS: readonly ModeGroupKey[] = MODE_GROUPS.map((group) => group.key);

export const allGroupsSelected = (groups: readonly ModeGroupKey[]) => ALL_GROUPS.every((key) => groups.includes(key));

export function modesArgument(groups: readonly ModeGroupKey[]): string[] | null {
  if (allGroupsSelected(groups)) return null;
  return MODE_GROUPS.filter((group) => groups.includes(group.key)).flatMap((group) => group.modes);
}

// Flips one group; the result keeps the fixed order.
export function toggleGroup(groups: readonly ModeGroupKey[], key: ModeGroupKey): ModeGroupKey[] {
  const next = groups.includes(key) ? groups.filter((g) => g !== key) : [...groups, key];
  return ALL_GROUPS.filter((g) => next.includes(g));
}
