// The frame of the ingest build, for an observer machine that spectates
// matches: the same window chrome with a single tab and no account, the
// spectator page as the only page, and the update prompt. The page and the
// prompt are files of their own, fetched once the chrome is drawn.
import { Suspense } from "react";

import { Backdrop } from "../look";
import { ErrorBoundary } from "./ErrorBoundary";
import { lazyNamed } from "./lazyNamed";
import type { NavItem } from "../services/navigation";
import { NavTabs } from "./NavTabs";
import { ResizeHandles } from "../components/ResizeHandles";
import { SetupBanner } from "./SetupBanner";
import { TitleBar } from "../components/TitleBar";

const IngestPage = lazyNamed(() => import("../pages/spectated/IngestPage"), "IngestPage");
const UpdatePrompt = lazyNamed(() => import("../pages/update/UpdatePrompt"), "UpdatePrompt");

const ITEMS: readonly NavItem[] = [{ id: "spectated", label: "Spectated", path: "/" }];

export function IngestFrame() {
  return (
    <div className="app-frame ingest-frame">
      <TitleBar />
      <Backdrop />
      <ResizeHandles />
      <div className="header-row">
        <div className="header-row__left">
          <img className="header-row__logo" src="/qm-desktop-companion-logo.svg" alt="Quillmarsh Ingest" />
        </div>
        <nav className="header-row__nav">
          {/* The one tab is always the page shown; choosing it changes nothing. */}
          <NavTabs items={ITEMS} currentPath="/" trackPrefix="ingest.nav" onSelect={() => {}} />
        </nav>
        <div className="header-row__right" />
      </div>
      <SetupBanner />
      <main className="frame-main">
        <ErrorBoundary resetKey="ingest">
          <Suspense fallback={null}>
            <IngestPage />
          </Suspense>
        </ErrorBoundary>
      </main>
      <Suspense fallback={null}>
        <UpdatePrompt />
      </Suspense>
    </div>
  );
}
