// The statistics of the selected match once the backend has it: the card's
// own when it carries them, else the account's player in the backend's
// match document. Fetched again only when the match, its status or the
// account changes; an answer for a match no longer selected is dropped.
import { useState } from "react";

import type { IngestCard } from "../../services/commands";
import { getBackendMatch } from "../../services/matches";
import { useStandingEffect } from "../../services/useStandingEffect";

export interface CardStats {
  mvpScore: number | null;
  globalRank: number | null;
  averageRank: number | null;
}

const num = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);
const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null;

export function statsFromCard(card: IngestCard): CardStats | null {
  if (num(card.mvpScore) === null && num(card.averageRank) === null) return null;
  return { mvpScore: num(card.mvpScore), globalRank: num(card.globalRank), averageRank: num(card.averageRank) };
}

export function statsFromDocument(document: unknown, accountId: string): CardStats | null {
  if (!isObject(document)) return null;
  const players = Array.isArray(document.players) ? document.players : [];
  const player = players.find((entry) => isObject(entry) && String(entry.account_id) === accountId);
  const averageRank = num(document.sapphireflameBadgeNumber);
  if (!isObject(player)) return { mvpScore: null, globalRank: null, averageRank };
  return { mvpScore: num(player.mvpScore), globalRank: num(player.globalRank), averageRank };
}

export function useSelectedStats(card: IngestCard | null, accountId: string | null): CardStats | null {
  const fromCard = card && card.status === "available" ? statsFromCard(card) : null;
  const needsFetch = Boolean(card && card.status === "available" && !fromCard && accountId);
  const matchId = card?.matchId ?? null;
  const [fetched, setFetched] = useState<{ key: string; stats: CardStats | null } | null>(null);
  const key = `${matchId}|${card?.status}|${accountId}`;

  useStandingEffect(
    (run) => {
      if (!needsFetch || !matchId || !accountId) return;
      getBackendMatch(matchId).then(
        // A failed fetch (null) gives no statistics.
        run.keep((document: Awaited<ReturnType<typeof getBackendMatch>>) =>
          setFetched({ key, stats: document === null ? null : statsFromDocument(document, accountId) }),
        ),
        run.keep(() => setFetched({ key, stats: null })),
      );
    },
    [needsFetch, matchId, accountId, key],
  );

  if (fromCard) return fromCard;
  return needsFetch && fetched?.key === key ? fetched.stats : null;
}
