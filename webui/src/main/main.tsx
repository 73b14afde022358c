import "../look/fonts.css";
import "../look/tokens.css";
import "../look/look.css";

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { frontendReady } from "../services/commands";
import { App } from "./App";
import "./shipped";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);

// The program reveals the main window once the interface has painted. A
// window that is still hidden gets no animation frames, so it is told as
// soon as the first render is queued.
let readySent = false;
const ready = () => {
  if (readySent) return;
  readySent = true;
  frontendReady().catch(() => {});
};
requestAnimationFrame(ready);
if (document.visibilityState !== "visible") setTimeout(ready, 0);
