// A small line in the frame for each service the interface cannot reach:
// which feature it takes away, since when, and that it comes back by
// itself. It goes with the next request that gets an answer.
import { TriangleAlert } from "lucide-react";
import { useEffect, useState } from "react";

import { SERVICES, useConnections, type Connections, type Reachability, type ServiceName } from "../services/connection";
import { clockTime } from "../services/stores/socketLink";
import "./connectionNotice.css";

const WHAT: Record<ServiceName, { service: string; feature: string }> = {
  backend: { service: "Quillmarsh", feature: "profiles, ranks, quests and game data are not available" },
  matchData: { service: "The match-data service", feature: "rank names and community statistics are not available" },
  party: { service: "The party service", feature: "the party finder is offline" },
  board: { service: "The 4 in a Row service", feature: "games cannot be played" },
};

const shortTime = (ms: number) => new Date(ms).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });

export function connectionNoticeText(service: ServiceName, reachability: Reachability, now: number = Date.now()): string | null {
  if (reachability.state !== "unreachable") return null;
  const { service: name, feature } = WHAT[service];
  const next =
    reachability.nextAttemptAt !== null && reachability.nextAttemptAt > now
      ? ` Next try at ${clockTime(reachability.nextAttemptAt)}.`
      : " It retries by itself.";
  return `${name} cannot be reached (since ${shortTime(reachability.since)}): ${feature}.${next}`;
}

// The next try's time turns into "it retries by itself" once it has come.
function useNowPastNextTries(connections: Connections): number {
  const [now, setNow] = useState(() => Date.now());
  const upcoming = SERVICES.map((service) => connections[service])
    .flatMap((reachability) => (reachability.state === "unreachable" && reachability.nextAttemptAt !== null ? [reachability.nextAttemptAt] : []))
    .filter((at) => at > now);
  const soonest = upcoming.length > 0 ? Math.min(...upcoming) : null;
  useEffect(() => {
    if (soonest === null) return;
    const timer = setTimeout(() => setNow(Date.now()), Math.max(0, soonest - Date.now()) + 50);
    return () => clearTimeout(timer);
  }, [soonest]);
  return Math.max(now, Date.now());
}

export function ConnectionNotice() {
  const connections = useConnections();
  const now = useNowPastNextTries(connections);
  const lines = SERVICES.flatMap((service) => {
    const text = connectionNoticeText(service, connections[service], now);
    return text ? [{ service, text }] : [];
  });
  if (lines.length === 0) return null;
  return (
    <div className="connection-notice" role="status" aria-label="Connection problems">
      {lines.map(({ service, text }) => (
        <div key={service} className="connection-notice__line" data-service={service}>
          <TriangleAlert aria-hidden="true" />
          <span>{text}</span>
        </div>
      ))}
    </div>
  );
}
