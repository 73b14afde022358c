// The companion frame's pages by path. Any other path is replaced by "/".
// Each page's code is a file of its own, fetched the first time the page
// shows; the page area stays empty for that moment while the frame around
// it is already drawn.
import { Suspense } from "react";
import { Navigate, Route, Routes } from "react-router";

import { lazyNamed } from "./lazyNamed";

// Every start opens "/": the home page's file is asked for as this module
// is evaluated, so it arrives while the root still waits on the mode.
const homePageFile = import("../pages/home/HomePage");

const HomePage = lazyNamed(() => homePageFile, "HomePage");
const LobbyPage = lazyNamed(() => import("../pages/lobby/LobbyPage"), "LobbyPage");
const HighlightsPage = lazyNamed(() => import("../pages/highlights/HighlightsPage"), "HighlightsPage");
const LfgPage = lazyNamed(() => import("../pages/lfg/LfgPage"), "LfgPage");
const C4Page = lazyNamed(() => import("../pages/c4/C4Page"), "C4Page");
const SettingsPage = lazyNamed(() => import("../pages/settings/SettingsPage"), "SettingsPage");
const MatchIngestionPage = lazyNamed(() => import("../pages/ingest/MatchIngestionPage"), "MatchIngestionPage");

const PAGES = [
  { path: "/", Page: HomePage },
  { path: "/lobby", Page: LobbyPage },
  { path: "/highlights", Page: HighlightsPage },
  { path: "/lfg", Page: LfgPage },
  { path: "/other", Page: C4Page },
  { path: "/settings", Page: SettingsPage },
  { path: "/ingest", Page: MatchIngestionPage },
] as const;

export function PageRoutes() {
  return (
    <Suspense fallback={null}>
      <Routes>
        {PAGES.map(({ path, Page }) => (
          <Route key={path} path={path} element={<Page />} />
        ))}
        <Route path="*" element={<Navigate to="/" replace />} />
      </Routes>
    </Suspense>
  );
}
