// The strip under a match group's header: the match's recorded events on
// one line, and, while one of the group's clips is selected, the stretch
// of the match it covers with the events inside it lit.
import { createContext, useContext, useState } from "react";

import type { ClipItem } from "../../../services/notices";
import type { MatchEventRow } from "../../../services/types/clips";
import { useStandingEffect } from "../../../services/useStandingEffect";
import { clipDuration } from "../card/cardText";
import {
  clipWindow,
  DIMMED_OPACITY,
  eventColour,
  eventLabel,
  insideWindow,
  MARKER_OPACITY,
  matchEventCache,
  stripEnd,
  type MatchEventCache,
} from "./matchTimeline";

export const MatchEventsContext = createContext<MatchEventCache>(matchEventCache);

const MIN_WINDOW_PERCENT = 0.8;

function useMatchEvents(matchId: string): MatchEventRow[] | null {
  const cache = useContext(MatchEventsContext);
  const [events, setEvents] = useState<MatchEventRow[] | null>(() => cache.loaded(matchId) ?? null);
  useStandingEffect(
    (run) => {
      const known = cache.loaded(matchId);
      if (known) {
        setEvents(known);
        return;
      }
      cache.load(matchId).then(run.keep(setEvents), (error) => console.error("[ClipGallery] match events failed:", error));
    },
    [cache, matchId],
  );
  return events;
}

function markerTip(event: MatchEventRow): string {
  const label = eventLabel(event.kind);
  return typeof event.clock === "number" && Number.isFinite(event.clock) ? `${label} · ${clipDuration(event.clock)}` : label;
}

export function MatchTimelineStrip({ matchId, selected }: { matchId: string; selected: ClipItem | null }) {
  const events = useMatchEvents(matchId);
  if (!events || events.length === 0) return null;
  const end = stripEnd(events);
  const window = selected ? clipWindow(selected, events) : null;
  const percent = (offset: number) => (offset / end) * 100;
  return (
    <div className="match-strip" title="Match event timeline. Select a clip to see where it sits in the match">
      {window && (
        <span
          className="match-strip__window"
          style={{
            left: `${percent(window.start)}%`,
            width: `${Math.max(MIN_WINDOW_PERCENT, percent(window.end - window.start))}%`,
          }}
        />
      )}
      {events.map((event, index) => (
        <span
          key={index}
          className={`match-strip__marker kind-${event.kind}`}
          data-lit={window ? insideWindow(window, event.offset_ms) : undefined}
          title={markerTip(event)}
          style={{
            left: `${percent(event.offset_ms)}%`,
            background: eventColour(event.kind),
            opacity: window && !insideWindow(window, event.offset_ms) ? DIMMED_OPACITY : MARKER_OPACITY,
          }}
        />
      ))}
    </div>
  );
}
