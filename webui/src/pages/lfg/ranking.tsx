// Rank names, rank badges and the signed-in player's data as the party
// finder shows them, in one place: the shared rank scale and player data
// service plug in here.
import type { ReactNode } from "react";

const TIER_NAMES = [
  "Obscurus",
  "Initiate",
  "Seeker",
  "Acolyte",
  "Sentinel",
  "Mystic",
  "Ritualist",
  "Emissary",
  "Oracle",
  "Phantom",
  "Ascendant",
  "Eternus",
];
const NUMERALS = ["I", "II", "III", "IV", "V", "VI"];

export function rankName(rank: number | null | undefined): string {
  if (typeof rank !== "number" || !Number.isFinite(rank) || rank < 1) return "Unknown";
  if (rank < 11) return "";
  const tier = Math.trunc(rank / 10);
  const subrank = Math.trunc(rank) % 10;
  const name = TIER_NAMES[tier];
  if (name === undefined) return `Invalid Tier ${tier}`;
  if (subrank < 1 || subrank > 6) return `Invalid Subrank ${tier}${subrank}`;
  return `${name} ${NUMERALS[subrank - 1]}`;
}

export interface RankedPlayer {
  name?: string | null;
  valveRankNumber?: number | null;
  estimatedRankNumber?: number | null;
  [field: string]: unknown;
}

export function rankForDisplay(player: RankedPlayer | null | undefined): number | null {
  const rank = player?.valveRankNumber;
  return typeof rank === "number" && Number.isFinite(rank) ? rank : null;
}

export function RankBadge(_: { rankNumber: number | null | undefined; height?: number }): ReactNode {
  return null;
}

export function PlayerRankBadge(_: { player: RankedPlayer | null | undefined; height?: number; showScore?: boolean }): ReactNode {
  return null;
}

export async function getPlayerData(_accountId: unknown): Promise<RankedPlayer | null> {
  return null;
}
