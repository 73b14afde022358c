// Backend profiles of the players in the lobby, by account id: once the
// set of accounts and heroes has been still for 400 ms, one batch for all of
// them, then each player's record on the hero they play. The map only grows
// while the page lives; a load overtaken by a newer set is dropped.
import { useEffect, useMemo, useRef, useState } from "react";

import { getPlayerData, getPlayerDataBatch } from "../../services/players";
import type { PlayerData } from "../../services/types";
import { accountOfSteamId, type LobbyRow } from "./roster";

export const PROFILE_SETTLE_MS = 400;

export interface LobbyProfiles {
  profiles: Readonly<Record<string, PlayerData>>;
  // Accounts of the current set whose load has not ended yet.
  loading: ReadonlySet<string>;
}

const NONE: ReadonlySet<string> = new Set();

// "account:hero" for every player with an account, sorted.
export function profileKey(players: readonly LobbyRow[]): string {
  const entries = players.flatMap((row) => {
    const account = accountOfSteamId(row.steam_id);
    return account ? [`${account}:${row.hero_id ?? ""}`] : [];
  });
  return entries.sort().join("|");
}

function wantedOf(key: string): Map<string, number | null> {
  const wanted = new Map<string, number | null>();
  for (const entry of key.split("|")) {
    const [account, hero] = entry.split(":");
    wanted.set(account, hero === "" ? null : Number(hero));
  }
  return wanted;
}

// The same set as long as its members stay the same.
function useSameSet(members: string[]): ReadonlySet<string> {
  const kept = useRef<{ key: string; set: ReadonlySet<string> }>({ key: "", set: NONE });
  const key = members.sort().join("|");
  if (kept.current.key !== key) kept.current = { key, set: key === "" ? NONE : new Set(members) };
  return kept.current.set;
}

export function usePlayerProfiles(players: readonly LobbyRow[]): LobbyProfiles {
  const key = profileKey(players);
  const [profiles, setProfiles] = useState<Record<string, PlayerData>>({});
  // The set whose load runs ("" when none does); from the first render on,
  // so nothing reads the set as settled before its load began.
  const [pending, setPending] = useState(key);
  const generation = useRef(0);

  useEffect(() => {
    setPending(key);
    if (key === "") return;
    const wanted = wantedOf(key);
    const mine = ++generation.current;
    const current = () => generation.current === mine;
    const timer = setTimeout(async () => {
      let loaded: Array<readonly [string, PlayerData]> = [];
      try {
        const found = await getPlayerDataBatch([...wanted.keys()]);
        if (!current()) return;
        loaded = await Promise.all(
          Object.entries(found).map(async ([account, data]) => {
            const hero = wanted.get(account) ?? null;
            if (hero === null) return [account, data] as const;
            return [account, (await getPlayerData(account, hero)) ?? data] as const;
          }),
        );
      } catch (error) {
        console.error("[LobbyPage] Failed to load player profiles:", error);
      }
      if (!current()) return;
      if (loaded.length > 0) setProfiles((held) => ({ ...held, ...Object.fromEntries(loaded) }));
      setPending("");
    }, PROFILE_SETTLE_MS);
    return () => {
      clearTimeout(timer);
      // A newer set, or the page gone: what is in flight is dropped.
      generation.current += 1;
    };
  }, [key]);

  // Players already known keep their profile while it is read again.
  const loading = useSameSet(pending === "" ? [] : [...wantedOf(pending).keys()].filter((account) => !profiles[account]));
  return useMemo(() => ({ profiles, loading }), [profiles, loading]);
}
