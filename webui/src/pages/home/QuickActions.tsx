// The left column's "Quick Actions": one card per destination of the
// frame, and the shortcut hints.
import { ChevronRight, Gamepad2, History, Settings, Users, Video, type LucideIcon } from "lucide-react";
import { useNavigate } from "react-router";

import { DESTINATIONS, type Destination } from "../../services/navigation";
import { Panel } from "../../look";
import { canLeave } from "../../services/leaveGuard";
import { HotkeyHints } from "./HotkeyHints";

const ICONS: Record<Destination["icon"], LucideIcon> = { Users, History, Video, Gamepad2, Settings };

export function QuickActions() {
  const navigate = useNavigate();
  return (
    <Panel title="Quick Actions" className="home-quick" contentClassName="home-quick__content">
      {DESTINATIONS.map((destination) => {
        const Icon = ICONS[destination.icon];
        return (
          <button
            key={destination.id}
            type="button"
            className="quick-action"
            data-destination={destination.id}
            onClick={() => {
              void canLeave().then((ok) => ok && navigate(destination.path));
            }}
          >
            <Icon className="quick-action__icon" aria-hidden="true" />
            <span className="quick-action__text">
              <span className="quick-action__label">{destination.label}</span>
              <span className="quick-action__description">{destination.description}</span>
            </span>
            <ChevronRight className="quick-action__arrow" aria-hidden="true" />
          </button>
        );
      })}
      <HotkeyHints />
    </Panel>
  );
}
