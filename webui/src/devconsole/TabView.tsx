// The selected tab's view; switching tabs unmounts the old one, and with
// it its subscriptions and timers.
import { ApiView } from "./api/ApiView";
import { BuildLabPanel } from "./buildlab/BuildLabPanel";
import { CacheView } from "./cache/CacheView";
import { CaptureBench } from "./capture/CaptureBench";
import { WatermarkPreview } from "./capture/WatermarkPreview";
import { ExplorerView } from "./explorer/ExplorerView";
import { LiveRosterView } from "./live/LiveRosterView";
import { LobbyView } from "./lobby/LobbyView";
import type { TabId } from "./tabs";

export function TabView({ tab }: { tab: TabId }) {
  switch (tab) {
    case "lobby":
      return <LobbyView />;
    case "cache":
      return <CacheView />;
    case "clips":
      return <CaptureBench />;
    case "watermark":
      return <WatermarkPreview />;
    case "buildlab":
      return <BuildLabPanel />;
    case "explorer":
      return <ExplorerView />;
    case "api":
      return <ApiView />;
    default:
      return <LiveRosterView />;
  }
}
