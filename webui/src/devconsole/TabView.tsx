// The selected tab's view; switching tabs unmounts the old one, and with
// it its subscriptions and timers.
import { NotBuiltPanel } from "../frame/NotBuiltPanel";
import { LiveRosterView } from "./live/LiveRosterView";
import { LobbyView } from "./lobby/LobbyView";
import type { TabId } from "./tabs";

export function TabView({ tab }: { tab: TabId }) {
  switch (tab) {
    case "lobby":
      return <LobbyView />;
    case "cache":
      return <NotBuiltPanel name="Cache" />;
    case "clips":
      return <NotBuiltPanel name="Clips" />;
    case "watermark":
      return <NotBuiltPanel name="Watermark" />;
    case "buildlab":
      return <NotBuiltPanel name="Build Lab+" />;
    case "explorer":
      return <NotBuiltPanel name="Explorer" />;
    case "api":
      return <NotBuiltPanel name="API & Events" />;
    default:
      return <LiveRosterView />;
  }
}
