// The spectator frame's only page: whether the observer is attached to the
// game, and the newest 20 stored matches with their upload stages, read
// again on every record change of the program.
import { useCallback, useState } from "react";

import { Panel } from "../../look";
import { getStatus, ingestMatch } from "../../services/commands";
import { onEventWhileMounted } from "../../services/events";
import { listAllMatches } from "../../services/matches";
import type { MatchRecord, ReaderStatus } from "../../services/types";
import { useStandingEffect } from "../../services/useStandingEffect";
import { ObserverStatusPanel } from "./ObserverStatusPanel";
import { SpectatedMatchCard } from "./SpectatedMatchCard";
import "./spectated.css";

export const ROW_LIMIT = 20;
const RELOAD_EVENTS = ["match_status", "match_ended", "match_metadata_cached", "match_enriched"] as const;

export function IngestPage() {
  const [status, setStatus] = useState<ReaderStatus | null>(null);
  const [rows, setRows] = useState<MatchRecord[]>([]);
  const [retrying, setRetrying] = useState<string | null>(null);

  useStandingEffect((run) => {
    getStatus().then(run.keep(setStatus), () => {});
    // Each event reads the list at once; a burst reads it that many times.
    const load = () => void listAllMatches(ROW_LIMIT).then(run.keep(setRows));
    load();
    const offs = [
      onEventWhileMounted("status", setStatus),
      ...RELOAD_EVENTS.map((event) => onEventWhileMounted(event, load)),
    ];
    return () => {
      for (const off of offs) off();
    };
  }, []);

  const retry = useCallback((matchId: string) => {
    setRetrying(matchId);
    ingestMatch(matchId)
      .catch((error: unknown) => console.error("[IngestPage] ingestMatch failed:", error))
      .finally(() => setRetrying((current) => (current === matchId ? null : current)));
  }, []);

  return (
    <div className="spectated-page" data-route="/">
      <ObserverStatusPanel status={status} />
      <Panel title="Spectated" className="spectated-list">
        {rows.length === 0 ? (
          <p className="spectated-list__empty">No matches yet. Spectate a match and it will appear here when it ends.</p>
        ) : (
          rows.map((row) => (
            <SpectatedMatchCard key={row.matchId} row={row} retrying={retrying === row.matchId} onRetry={retry} />
          ))
        )}
      </Panel>
    </div>
  );
}
