// Every roster account's recent results (newest first), read all at once
// whenever the set of accounts changes: Street Brawl's in Street Brawl,
// else normal matches'. Accounts whose read fails or finds nothing are
// left out; a read overtaken by a newer set is dropped. Reads that failed
// are made again when the backend answers again after it could not be
// reached, as the profiles are.
import { useEffect, useState } from "react";

import { connectionStore } from "../../services/connection";
import { getRecentResults } from "../../services/players";
import type { RecentResult } from "../../services/types";
import { useStandingEffect } from "../../services/useStandingEffect";
import { accountOfSteamId, type LobbyRow } from "./roster";

export const STREAK_RESULTS = 20;
const NORMAL_MODE = 1;
const STREET_BRAWL_MODE = 4;

export type Streaks = Readonly<Record<string, readonly RecentResult[]>>;

export function rosterAccounts(bySlot: ReadonlyMap<number, LobbyRow>): string {
  const accounts = new Set<string>();
  for (const row of bySlot.values()) {
    const account = accountOfSteamId(row.steam_id);
    if (account) accounts.add(account);
  }
  return [...accounts].sort().join("|");
}

export function useStreaks(bySlot: ReadonlyMap<number, LobbyRow>, streetBrawl: boolean): Streaks {
  const key = rosterAccounts(bySlot);
  const [streaks, setStreaks] = useState<Streaks>({});
  const [failed, setFailed] = useState(false);
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    if (!failed) return;
    return connectionStore.onBack("backend", () => setAttempt((n) => n + 1));
  }, [failed]);

  useStandingEffect((run) => {
    if (key === "") {
      setStreaks((held) => (Object.keys(held).length === 0 ? held : {}));
      setFailed(false);
      return;
    }
    let anyFailed = false;
    const mode = streetBrawl ? STREET_BRAWL_MODE : NORMAL_MODE;
    void Promise.all(
      key.split("|").map(async (account) => {
        try {
          const results = await getRecentResults(account, mode, STREAK_RESULTS);
          return results.length > 0 ? ([account, results] as const) : null;
        } catch (error) {
          console.error(`[LobbyPage] Failed to fetch streak data for ${account}:`, error);
          anyFailed = true;
          return null;
        }
      }),
    ).then(
      run.keep((entries: (readonly [string, RecentResult[]] | null)[]) => {
        setStreaks(Object.fromEntries(entries.filter((e) => e !== null)));
        setFailed(anyFailed);
      }),
    );
  }, [key, streetBrawl, attempt]);

  return streaks;
}
