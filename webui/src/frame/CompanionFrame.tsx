// The window around every page of the companion: title bar, header with
// logo, tabs and account section, the setup banner, the routed page area
// and the overlays.
import { useCallback, useState } from "react";
import { useLocation, useNavigate } from "react-router";

import { Backdrop } from "../look";
import { canLeave } from "../services/leaveGuard";
import { ConnectionNotice } from "./ConnectionNotice";
import { ErrorBoundary } from "./ErrorBoundary";
import { useMatchStartSwitch } from "../services/matchStart";
import { NAV_ITEMS, NAV_TRACK_PREFIX } from "../services/navigation";
import { NavTabs } from "./NavTabs";
import {
  AccountSectionSlot,
  FirstRunTourSlot,
  PostMatchVerdictSlot,
  QuestsPanelSlot,
  UpdatePromptSlot,
} from "./overlays";
import { ResizeHandles } from "../components/ResizeHandles";
import { PageRoutes } from "./routes";
import { SetupBanner } from "./SetupBanner";
import { TitleBar } from "../components/TitleBar";
import { useTourOpening } from "../services/tourOpening";

export function CompanionFrame() {
  const location = useLocation();
  const navigate = useNavigate();
  const [questsOpen, setQuestsOpen] = useState(false);
  const tour = useTourOpening();

  // Every move away from a page asks its leave guard first; a refusal
  // drops the move for good.
  const goTo = useCallback(
    async (path: string) => {
      if (await canLeave()) navigate(path);
    },
    [navigate],
  );

  useMatchStartSwitch(() => void goTo("/lobby"));

  const openQuests = useCallback(() => setQuestsOpen(true), []);
  const closeQuests = useCallback(() => setQuestsOpen(false), []);

  return (
    <div className="app-frame companion-frame">
      <TitleBar />
      <Backdrop />
      <ResizeHandles />
      <div className="header-row">
        <div className="header-row__left">
          <img className="header-row__logo" src="/qm-desktop-companion-logo.svg" alt="Quillmarsh Rarivuzaz" />
        </div>
        <nav className="header-row__nav desktop-nav-container">
          <NavTabs
            items={NAV_ITEMS}
            currentPath={location.pathname}
            trackPrefix={NAV_TRACK_PREFIX}
            onSelect={(id) => {
              const item = NAV_ITEMS.find((entry) => entry.id === id);
              if (item) void goTo(item.path);
            }}
          />
        </nav>
        <div className="header-row__right">
          <AccountSectionSlot onOpenQuests={openQuests} />
        </div>
      </div>
      <SetupBanner />
      <ConnectionNotice />
      <main className="frame-main">
        <ErrorBoundary resetKey={location.pathname}>
          <PageRoutes />
        </ErrorBoundary>
      </main>
      <FirstRunTourSlot open={tour.open} onClose={tour.close} navigate={navigate} />
      <QuestsPanelSlot isOpen={questsOpen} onClose={closeQuests} />
      <UpdatePromptSlot />
      <PostMatchVerdictSlot />
    </div>
  );
}
