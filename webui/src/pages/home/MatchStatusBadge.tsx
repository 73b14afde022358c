import type { MatchCardData } from "../../services/matches";
import { statusBadgeText } from "./cardText";

// The tracker's word for a match: Loading..., Sending, Queued, Available,
// Unavailable, or "Open in game history" when only the game can send it.
export function MatchStatusBadge({ match, loading }: { match: MatchCardData; loading: boolean }) {
  const { text, title, key } = statusBadgeText(match, loading);
  return (
    <span className={`match-status match-status--${key}`} title={title} data-status={key}>
      {text}
    </span>
  );
}
