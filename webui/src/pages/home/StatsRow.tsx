// Today's three figures. They read "—" until loaded, and "—" with the
// error beside them when the read failed.
import { ErrorNotice } from "../../components/states";
import { formatMinutesSeconds, type DailyStats } from "../../services/matches";
import type { Loaded } from "./useHomeData";

export const NO_FIGURE = "—";

export function StatsRow({ stats, onRetry }: { stats: Loaded<DailyStats>; onRetry: () => void }) {
  const value = stats.state === "ready" ? stats.value : null;
  const cards = [
    { key: "today", label: "Matches Today", figure: value ? String(value.todayCount) : NO_FIGURE },
    { key: "played", label: "Played Today", figure: value ? formatMinutesSeconds(value.todayDurationSec) : NO_FIGURE },
    { key: "queued", label: "Queued", figure: value ? String(value.pendingCount) : NO_FIGURE },
  ];
  return (
    <div className="home-stats">
      <div className="home-stats__row">
        {cards.map((card) => (
          <div key={card.key} className="home-stat" data-stat={card.key}>
            <span className="home-stat__figure">{card.figure}</span>
            <span className="home-stat__label">{card.label}</span>
          </div>
        ))}
      </div>
      {stats.state === "failed" && <ErrorNotice error={stats.error} onRetry={onRetry} />}
    </div>
  );
}
