// The signed-in home page's figures and recent matches. Loaded when the
// user changes and again whenever the tracker reports a change
// (`match_status`, `match_ended`, `match_metadata_cached`) or Quillmarsh
// answers again after it could not be reached (names of the players come
// from it); reloads that
// arrive while one runs are folded into one more. A rejected read keeps
// its error for the page to show, never zeros as if they were real.
import { useCallback, useEffect, useRef, useState } from "react";

import { matchHistoryDelete } from "../../services/commands";
import { connectionStore } from "../../services/connection";
import { onEventWhileMounted } from "../../services/events";
import {
  matchFromRecord,
  readDailyStats,
  readPlayedMatches,
  type DailyStats,
  type MatchCardData,
} from "../../services/matches";
import { getPlayerDataBatch } from "../../services/players";
import { AttachScan } from "./attachScan";

export const RECENT_LIMIT = 6;

export type Loaded<T> = { state: "loading" } | { state: "ready"; value: T } | { state: "failed"; error: unknown };

interface User {
  accountId: string;
  [field: string]: unknown;
}

async function recentMatches(user: User): Promise<MatchCardData[]> {
  const records = await readPlayedMatches(RECENT_LIMIT);
  const accounts = [...new Set(records.map((r) => r.localPlayerAccountId).filter((a) => a !== null && a !== undefined))];
  let names: Record<string, string | null> = {};
  try {
    const found = accounts.length > 0 ? await getPlayerDataBatch(accounts) : {};
    names = Object.fromEntries(Object.entries(found).map(([id, data]) => [id, data.name]));
  } catch {
    names = {};
  }
  // The player's own name is known without the backend.
  const own = typeof user.name === "string" && user.name !== "" ? user.name : null;
  if (own && !names[user.accountId]) names[user.accountId] = own;
  return matchFromRecord(records, user, names as Record<string, string>);
}

export function useHomeData(user: User) {
  const [stats, setStats] = useState<Loaded<DailyStats>>({ state: "loading" });
  const [recent, setRecent] = useState<Loaded<MatchCardData[]>>({ state: "loading" });
  // The loop is the page's, not one effect run's: Retry enters it too, and
  // the reloads asked while it reads fold into one more round of it.
  const running = useRef(false);
  const again = useRef(false);
  const alive = useRef(true);
  const userRef = useRef(user);
  userRef.current = user;

  const load = useCallback(async () => {
    if (running.current) {
      again.current = true;
      return;
    }
    running.current = true;
    do {
      again.current = false;
      const [figures, list] = await Promise.allSettled([readDailyStats(), recentMatches(userRef.current)]);
      if (!alive.current) break;
      if (figures.status === "fulfilled") setStats({ state: "ready", value: figures.value });
      else {
        console.error("[HomePage] Failed to load stats:", figures.reason);
        setStats({ state: "failed", error: figures.reason });
      }
      if (list.status === "fulfilled") setRecent({ state: "ready", value: list.value });
      else {
        console.error("[HomePage] Failed to load recent matches:", list.reason);
        setRecent({ state: "failed", error: list.reason });
      }
    } while (again.current && alive.current);
    running.current = false;
  }, []);

  const accountId = user.accountId;
  useEffect(() => {
    alive.current = true;
    setStats({ state: "loading" });
    setRecent({ state: "loading" });
    void load();
    const scan = new AttachScan();
    scan.start();
    const reload = () => void load();
    const offs = [
      onEventWhileMounted("match_status", reload),
      onEventWhileMounted("match_ended", reload),
      onEventWhileMounted("match_metadata_cached", reload),
      onEventWhileMounted("status", (status) => scan.onStatus(status)),
      connectionStore.onBack("backend", reload),
    ];
    return () => {
      alive.current = false;
      scan.stop();
      for (const off of offs) off();
    };
  }, [accountId, load]);

  // The card leaves at once; a failed delete is reported and the card
  // comes back with the next reload.
  const dismiss = useCallback(
    async (match: MatchCardData, onError: (error: unknown) => void) => {
      setRecent((current) =>
        current.state === "ready"
          ? { state: "ready", value: current.value.filter((m) => m.matchId !== match.matchId) }
          : current,
      );
      try {
        await matchHistoryDelete(match.matchId);
      } catch (error) {
        console.error("failed to dismiss match", match.matchId, error);
        onError(error);
      }
    },
    [],
  );

  return { stats, recent, reload: load, dismiss };
}
