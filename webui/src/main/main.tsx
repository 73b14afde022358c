import "../look/fonts.css";
import "../look/tokens.css";
import "../look/look.css";

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { frontendReady } from "../services/commands";
import { UserPreferences } from "../services/prefs";
import { App } from "./App";
import { applyScaleFromPreferences } from "./applyScale";
import { onFirstPaint } from "./ready";
import "./shipped";

void applyScaleFromPreferences(UserPreferences);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);

// The program reveals the main window once the interface has painted.
onFirstPaint(() => {
  frontendReady().catch(() => {});
});
