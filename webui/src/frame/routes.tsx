// The companion frame's pages by path. Any other path is replaced by "/".
import type { ReactElement } from "react";
import { Navigate, Route, Routes } from "react-router";

import { C4Page } from "../pages/c4/C4Page";
import { HighlightsPage } from "../pages/highlights/HighlightsPage";
import { HomePage } from "../pages/home/HomePage";
import { MatchIngestionPage } from "../pages/ingest/MatchIngestionPage";
import { LfgPage } from "../pages/lfg/LfgPage";
import { LobbyPage } from "../pages/lobby/LobbyPage";
import { SettingsPage } from "../pages/settings/SettingsPage";

export interface PageRoute {
  path: string;
  element: ReactElement;
}

export const PAGE_ROUTES: readonly PageRoute[] = [
  { path: "/", element: <HomePage /> },
  { path: "/lobby", element: <LobbyPage /> },
  { path: "/highlights", element: <HighlightsPage /> },
  { path: "/lfg", element: <LfgPage /> },
  { path: "/other", element: <C4Page /> },
  { path: "/settings", element: <SettingsPage /> },
  { path: "/ingest", element: <MatchIngestionPage /> },
];

export function PageRoutes() {
  return (
    <Routes>
      {PAGE_ROUTES.map(({ path, element }) => (
        <Route key={path} path={path} element={element} />
      ))}
      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}
