// The frame both capture panels share: a titled section with its note, and
// the panel's error line.
import { CircleAlert } from "lucide-react";
import type { ReactNode } from "react";

import { join } from "../../look";
import "./capture.css";

export function CapturePanel({ title, note, className, children }: { title: string; note: ReactNode; className?: string; children: ReactNode }) {
  return (
    <section className={join("capture-panel", className)} aria-label={title}>
      <header className="capture-panel__head">
        <h3 className="capture-panel__title">{title}</h3>
        <p className="setting-note capture-panel__note">{note}</p>
      </header>
      {children}
    </section>
  );
}

export function PanelError({ text }: { text: string }) {
  return (
    <p className="capture-panel__error" role="alert">
      <CircleAlert aria-hidden="true" />
      <span>{text}</span>
    </p>
  );
}
