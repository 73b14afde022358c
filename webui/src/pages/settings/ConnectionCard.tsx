// The left panel's game connection card: what the game reader says, asked
// once and followed through the `status` event, with a refresh.
import { RefreshCw } from "lucide-react";
import { useCallback, useEffect, useState } from "react";

import { getStatus } from "../../services/commands";
import { onEventWhileMounted } from "../../services/events";
import type { ReaderStatus } from "../../services/types";

export interface Connection {
  status: "success" | "error" | "unknown";
  message: string;
}

export const CHECKING: Connection = { status: "unknown", message: "Checking status..." };

export function connectionOf(reader: ReaderStatus | null | undefined): Connection {
  if (!reader || typeof reader !== "object") return CHECKING;
  if (reader.attached === true) {
    const build = reader.build_id;
    const known = build !== null && build !== undefined && String(build) !== "";
    return { status: "success", message: known ? `Connected · build ${build}` : "Connected" };
  }
  if (typeof reader.last_error === "string" && reader.last_error !== "") return { status: "error", message: reader.last_error };
  return { status: "unknown", message: "Deadlock not running" };
}

// The dot's colour also reads as a word, for those who cannot tell it.
const STATUS_WORDS: Record<Connection["status"], string> = {
  success: "Connected",
  error: "Error",
  unknown: "Not connected",
};

export function ConnectionCard() {
  const [connection, setConnection] = useState<Connection>(CHECKING);
  const take = useCallback((reader: ReaderStatus | null) => {
    const next = connectionOf(reader);
    setConnection((before) => (before.status === next.status && before.message === next.message ? before : next));
  }, []);
  const ask = useCallback(() => {
    getStatus().then(take, () => {});
  }, [take]);

  useEffect(() => {
    const unlisten = onEventWhileMounted("status", take);
    ask();
    return unlisten;
  }, [take, ask]);

  return (
    <div className={`connection-card is-${connection.status}`} data-status={connection.status}>
      <div className="connection-card__head">
        <span className="connection-card__title">Game Connection Status</span>
        <button type="button" className="icon-button" title="Refresh Status" aria-label="Refresh Status" onClick={ask}>
          <RefreshCw aria-hidden="true" />
        </button>
      </div>
      <div className="connection-card__body">
        <span className="connection-card__dot" aria-hidden="true" />
        <div className="connection-card__text">
          <span className="connection-card__game">
            Deadlock <span className="connection-card__word">({STATUS_WORDS[connection.status]})</span>
          </span>
          <span className="connection-card__message" role="status">
            {connection.message}
          </span>
        </div>
      </div>
    </div>
  );
}
