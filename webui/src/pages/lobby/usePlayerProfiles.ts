// Backend profiles of the players in the lobby, by account id: once the
// set of accounts and heroes has been still for 400 ms, one batch for all of
// them, then each player's record on the hero they play. The map only grows
// while the page lives; a load overtaken by a newer set is dropped. Players
// whose read failed are listed as unread, and read again by themselves:
// after a growing pause, and at once when the backend answers again.
import { useEffect, useMemo, useRef, useState } from "react";

import { connectionStore } from "../../services/connection";
import { readPlayerData, readPlayerDataBatch } from "../../services/players";
import type { PlayerData } from "../../services/types";
import { accountOfSteamId, type LobbyRow } from "./roster";

export const PROFILE_SETTLE_MS = 400;
export const RETRY_FIRST_MS = 5000;
export const RETRY_LONGEST_MS = 60000;

export const retryDelay = (attempt: number): number => Math.min(RETRY_FIRST_MS * 2 ** attempt, RETRY_LONGEST_MS);

export interface LobbyProfiles {
  profiles: Readonly<Record<string, PlayerData>>;
  // Accounts of the current set whose load has not ended yet.
  loading: ReadonlySet<string>;
  // Accounts of the current set the backend could not be read for.
  unread: ReadonlySet<string>;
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
  const [unreadList, setUnreadList] = useState<string[]>([]);
  const generation = useRef(0);

  useEffect(() => {
    setPending(key);
    setUnreadList([]);
    if (key === "") return;
    const wanted = wantedOf(key);
    const mine = ++generation.current;
    const current = () => generation.current === mine;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let offBack: (() => void) | null = null;
    let attempt = 0;

    const load = async () => {
      timer = null;
      let loaded: Array<readonly [string, PlayerData]> = [];
      let unread: string[] = [];
      try {
        const batch = await readPlayerDataBatch([...wanted.keys()]);
        if (!current()) return;
        unread = batch.unread;
        loaded = await Promise.all(
          Object.entries(batch.found).map(async ([account, data]) => {
            const hero = wanted.get(account) ?? null;
            if (hero === null) return [account, data] as const;
            return [account, (await readPlayerData(account, hero)).data ?? data] as const;
          }),
        );
      } catch (error) {
        console.error("[LobbyPage] Failed to load player profiles:", error);
        unread = [...wanted.keys()];
      }
      if (!current()) return;
      if (loaded.length > 0) setProfiles((held) => ({ ...held, ...Object.fromEntries(loaded) }));
      setUnreadList(unread);
      setPending("");
      offBack?.();
      offBack = null;
      if (unread.length === 0) return;
      timer = setTimeout(() => void load(), retryDelay(attempt));
      attempt += 1;
      offBack = connectionStore.onBack("backend", () => {
        if (timer === null) return;
        clearTimeout(timer);
        void load();
      });
    };

    timer = setTimeout(() => void load(), PROFILE_SETTLE_MS);
    return () => {
      if (timer) clearTimeout(timer);
      offBack?.();
      // A newer set, or the page gone: what is in flight is dropped.
      generation.current += 1;
    };
  }, [key]);

  // Players already known keep their profile while it is read again.
  const loading = useSameSet(pending === "" ? [] : [...wantedOf(pending).keys()].filter((account) => !profiles[account]));
  const unread = useSameSet(unreadList.filter((account) => !profiles[account]));
  return useMemo(() => ({ profiles, loading, unread }), [profiles, loading, unread]);
}
