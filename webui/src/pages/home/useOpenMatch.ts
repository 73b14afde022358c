// The match shown in the scoreboard pop-out and how its data is found.
// Opening shows the card's own data at once. An available match fetches
// the backend's full document; any other starts `ingest_match`. While the
// pop-out shows a match that is not yet the full scoreboard, nothing is
// loading and the recent list says it is available, the backend is asked
// at once and every 5 s for up to 120 s; a change of the list, of the shown
// match or of the loading mark starts that window again. Closing, showing
// another match and unmounting stop it, and an answer that arrives after
// its match left the pop-out changes nothing.
import { useCallback, useEffect, useRef, useState } from "react";

import { ingestMatch } from "../../services/commands";
import { getBackendMatch, matchFromBackend, type MatchCardData } from "../../services/matches";
import { useStandingEffect } from "../../services/useStandingEffect";
import { isAvailable } from "./cardText";

export const POLL_MS = 5000;
export const POLL_WINDOW_MS = 120000;

type Fetched = { match: MatchCardData } | { problem: string };

async function fullScoreboard(card: MatchCardData): Promise<Fetched> {
  const document = await getBackendMatch(card.matchId);
  if (document === null || document === undefined) return { problem: "fetch returned null" };
  const full = matchFromBackend(document, card.localPlayerAccountId);
  if (!full) return { problem: "transform rejected the payload (partial data?)" };
  // The card's mode fills one the document lacks.
  if (full.matchMode === null && card.matchMode !== null) full.matchMode = card.matchMode;
  return { match: full };
}

export function useOpenMatch(recent: MatchCardData[] | null) {
  const [open, setOpen] = useState<MatchCardData | null>(null);
  const [loadingId, setLoadingId] = useState<string | null>(null);
  // The id the pop-out shows now; answers for any other are dropped.
  const shown = useRef<string | null>(null);

  useEffect(() => {
    shown.current = open?.matchId ?? null;
  }, [open]);
  useEffect(
    () => () => {
      shown.current = null;
    },
    [],
  );

  const show = useCallback((match: MatchCardData | null) => {
    shown.current = match?.matchId ?? null;
    setOpen(match);
  }, []);

  const openMatch = useCallback(
    (card: MatchCardData) => {
      show(card);
      setLoadingId(card.matchId);
      const done = () => setLoadingId((current) => (current === card.matchId ? null : current));
      if (isAvailable(card) || card.isIngested) {
        void fullScoreboard(card).then((fetched) => {
          if (shown.current === card.matchId) {
            if ("match" in fetched) setOpen(fetched.match);
            else console.error(`[HomePage] full scoreboard unavailable for ${card.matchId}:`, fetched.problem);
          }
          done();
        });
      } else {
        ingestMatch(card.matchId)
          .catch((error: unknown) => console.error("[HomePage] ingestMatch failed:", error))
          .finally(done);
      }
    },
    [show],
  );

  const close = useCallback(() => {
    show(null);
    setLoadingId(null);
  }, [show]);

  const openId = open?.matchId ?? null;
  const openIngested = open?.isIngested === true;
  const listed = recent?.find((m) => m.matchId === openId) ?? null;
  const pollWanted = openId !== null && !openIngested && loadingId === null && listed !== null && isAvailable(listed);

  useStandingEffect(
    (run) => {
      if (!pollWanted || openId === null || !listed) return;
      const card = listed;
      const started = Date.now();
      let timer: number | undefined;
      const attempt = async () => {
        const fetched = await fullScoreboard(card);
        if (!run.stands() || shown.current !== openId) return;
        if ("match" in fetched) {
          setOpen(fetched.match);
          return;
        }
        if (Date.now() - started + POLL_MS < POLL_WINDOW_MS) timer = window.setTimeout(() => void attempt(), POLL_MS);
      };
      void attempt();
      return () => window.clearTimeout(timer);
    },
    // The list itself restarts the window: every reload hands a new one.
    [pollWanted, openId, listed, recent],
  );

  return { open, loadingId, openMatch, close };
}
