// The name the signed-in player goes by: the backend profile's name (which
// the program keeps with the stored sign-in, so it survives a backend that
// cannot be reached), else the game's own persona name of the local player
// while the game runs under the same account. Never the account number: a
// player without either is nameless, and each page says so in its words.
import { useAccount } from "./account";
import { useLiveSelector } from "./live";
import { accountIdFromSteamId } from "./matches";
import type { LiveSnapshot } from "./types";

const nonEmpty = (value: unknown): string | null => (typeof value === "string" && value.trim() !== "" ? value : null);

export function localPersonaOf(snapshot: LiveSnapshot | null, accountId: string | null | undefined): string | null {
  if (!snapshot?.attached || !accountId || !Array.isArray(snapshot.players)) return null;
  const local = snapshot.players.find((player) => player && player.is_local === true);
  if (!local) return null;
  const steam = typeof local.steam_id === "string" ? local.steam_id : null;
  if (!steam || accountIdFromSteamId(steam) !== accountId) return null;
  return nonEmpty(local.name);
}

export function usePlayerName(): string | null {
  const { user } = useAccount();
  const accountId = typeof user?.accountId === "string" ? user.accountId : null;
  const persona = useLiveSelector((snapshot) => localPersonaOf(snapshot, accountId));
  return nonEmpty(user?.name) ?? persona;
}
