// The post-match verdict's trigger, mounted once with the frame: it
// listens for matches turning available, runs the catch-up when the user,
// the heroes or the mode allow it, and shows the screen of the match that
// owns it until the user closes it or the next match starts (as the frame
// sees one start: the hideout is no match, and the state that lingers
// right after a match is not the next one), which has the window to itself.
import { useCallback, useEffect, useRef, useState } from "react";

import { useAccount } from "../../services/account";
import { useHeroes, useHeroesById } from "../../services/catalog";
import { appSettingGet, appSettingSet, matchHistoryGet, matchHistoryListPlayed } from "../../services/commands";
import { onEventWhileMounted } from "../../services/events";
import { useMatchStartSwitch } from "../../services/matchStart";
import type { LiveFeed } from "../../services/live";
import { normaliseAccountId } from "../../services/players";
import { PREFS_CHANGED_EVENT, UserPreferences, verdictMode } from "../../services/prefs";
import type { PostMatchVerdict as VerdictMode } from "../../services/types";
import { useStandingEffect } from "../../services/useStandingEffect";
import { fetchVerdictReplies } from "./fetchReplies";
import { LAST_SHOWN_KEY, VerdictTrigger } from "./trigger";
import type { VerdictResult } from "./types";
import { VerdictBoundary } from "./VerdictBoundary";
import { VerdictScreen } from "./VerdictScreen";
import "./verdict.css";

// The mode once the preferences are in memory; null before.
function useVerdictMode(): VerdictMode | null {
  const [mode, setMode] = useState<VerdictMode | null>(() =>
    UserPreferences.current() ? verdictMode(UserPreferences.current()) : null,
  );
  useStandingEffect((run) => {
    void UserPreferences.load().then(run.keep((document: Parameters<typeof verdictMode>[0]) => setMode(verdictMode(document))));
    const reread = () => setMode(verdictMode(UserPreferences.current()));
    window.addEventListener(PREFS_CHANGED_EVENT, reread);
    return () => window.removeEventListener(PREFS_CHANGED_EVENT, reread);
  }, []);
  return mode;
}

interface Shown {
  result: VerdictResult;
  animate: boolean;
}

export function PostMatchVerdict({ feed }: { feed?: LiveFeed } = {}) {
  const { user } = useAccount();
  const heroes = useHeroes();
  const heroesById = useHeroesById();
  const mode = useVerdictMode();
  const [shown, setShown] = useState<Shown | null>(null);
  const trigger = useRef<VerdictTrigger | null>(null);
  const latest = useRef({ user, heroesById });
  latest.current = { user, heroesById };

  useEffect(() => {
    const current = new VerdictTrigger({
      context: () => {
        const { user: account, heroesById: byId } = latest.current;
        return {
          // 32-bit account id text, whichever form the sign-in gave.
          accountId: normaliseAccountId(account?.accountId),
          playerName: typeof account?.name === "string" && account.name !== "" ? account.name : null,
          // The document in memory; before its first load it reads as "animated".
          mode: verdictMode(UserPreferences.current()),
          heroesById: byId,
          readRecord: (matchId) => matchHistoryGet(matchId),
          fetchReplies: (matchId, accountId, heroId) => fetchVerdictReplies(matchId, accountId, heroId),
        };
      },
      now: () => Date.now(),
      listPlayed: () => matchHistoryListPlayed(1),
      readLastShown: () => appSettingGet<unknown>(LAST_SHOWN_KEY),
      // Always text, as the catch-up compares it.
      writeLastShown: (matchId) => appSettingSet(LAST_SHOWN_KEY, String(matchId)),
      show: (result, animate) => setShown({ result, animate }),
    });
    trigger.current = current;
    const unsubscribe = onEventWhileMounted("match_status", (payload) => {
      current.onMatchStatus(payload).catch((error) => console.error("[verdict] live verdict failed:", error));
    });
    return () => {
      unsubscribe();
      current.unmount();
      trigger.current = null;
    };
  }, []);

  const accountId = user?.accountId || null;
  const heroesLoaded = Array.isArray(heroes) && heroes.length > 0;
  const enabled = mode !== null && mode !== "off";
  useEffect(() => {
    if (!accountId || !heroesLoaded || !enabled) return;
    trigger.current?.catchUp().catch((error) => console.error("[verdict] catch-up failed:", error));
  }, [accountId, heroes, heroesLoaded, enabled]);

  const dismiss = useCallback(() => {
    trigger.current?.dismiss();
    setShown(null);
  }, []);

  const shownNow = useRef(shown);
  shownNow.current = shown;
  useMatchStartSwitch(() => {
    if (!shownNow.current) return;
    console.info(`[verdict] closing for match ${shownNow.current.result.matchId}: the next match started`);
    dismiss();
  }, feed);

  if (!shown) return null;
  return (
    <VerdictBoundary key={shown.result.matchId} onFail={dismiss}>
      <VerdictScreen result={shown.result} animate={shown.animate} onClose={dismiss} />
    </VerdictBoundary>
  );
}
