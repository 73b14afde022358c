import "../look/fonts.css";
import "../look/tokens.css";
import "../look/look.css";
import "../frame/frame.css";
import "../components/components.css";
import "../components/pageGrid.css";
import "../components/settingRows.css";
import "../components/badges.css";
import "../devconsole/devconsole.css";
import "../services/notices/notices.css";
import "../pages/quests/quests.css";
import "../pages/home/home.css";
import "../pages/home/scoreboard/scoreboard.css";

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { ErrorBoundary } from "../frame/ErrorBoundary";
import { frontendReady } from "../services/commands";
import { UserPreferences } from "../services/prefs";
import { initRankDisplay } from "../services/rankDisplay";
import { applyScaleFromPreferences } from "./applyScale";
import { installErrorReporting, wrapConsoleForBreadcrumbs } from "./errorReporting";
import { InterfaceRoot } from "./InterfaceRoot";
import { askIngestMode } from "./mode";
import { onFirstPaint } from "./ready";
import "./shipped";

installErrorReporting();
wrapConsoleForBreadcrumbs();
void applyScaleFromPreferences(UserPreferences);
void initRankDisplay(UserPreferences);

// Asked once per page load.
const mode = askIngestMode();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ErrorBoundary>
      <InterfaceRoot mode={mode} />
    </ErrorBoundary>
  </StrictMode>,
);

// The program reveals the main window once the interface has painted.
onFirstPaint(() => {
  frontendReady().catch(() => {});
});
