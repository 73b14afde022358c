import "../look/fonts.css";
import "../look/tokens.css";
import "../look/look.css";

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { frontendReady } from "../services/commands";
import { App } from "./App";
import { onFirstPaint } from "./ready";
import "./shipped";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);

// The program reveals the main window once the interface has painted.
onFirstPaint(() => {
  frontendReady().catch(() => {});
});
