// The bottom drawer: logs, the last walk report and the field recorder.
import { useState } from "react";

import type { WalkReport } from "../services/generated/types";
import { ConsoleLogView } from "./ConsoleLogView";
import type { AddLogEntry } from "./DeveloperConsole";
import { FieldRecorderView } from "./FieldRecorderView";
import type { LogEntry } from "./logRing";
import { WalkReportView } from "./WalkReportView";

type DrawerTab = "logs" | "walk" | "recorder";
const DRAWER_TABS: { id: DrawerTab; label: string }[] = [
  { id: "logs", label: "Logs" },
  { id: "walk", label: "Walk report" },
  { id: "recorder", label: "Recorder" },
];

export interface ConsoleDrawerProps {
  entries: readonly LogEntry[];
  walkReport: WalkReport | null;
  addEntry: AddLogEntry;
  onClear: () => void;
  onExport: () => void;
  onHide: () => void;
}

export function ConsoleDrawer({ entries, walkReport, addEntry, onClear, onExport, onHide }: ConsoleDrawerProps) {
  const [tab, setTab] = useState<DrawerTab>("logs");
  return (
    <section className="dc-drawer" aria-label="Console">
      <div className="dc-drawer__tabs" role="tablist">
        {DRAWER_TABS.map((entry) => (
          <button
            key={entry.id}
            type="button"
            role="tab"
            aria-selected={tab === entry.id}
            className={`dc-drawer__tab${tab === entry.id ? " is-active" : ""}`}
            onClick={() => setTab(entry.id)}
          >
            {entry.label}
          </button>
        ))}
        <span className="dc-spacer" />
        <button type="button" className="dc-link" title="Collapse drawer" onClick={onHide}>
          hide
        </button>
      </div>
      <div className="dc-drawer__body">
        {tab === "logs" ? <ConsoleLogView entries={entries} onClear={onClear} onExport={onExport} /> : null}
        {tab === "walk" ? <WalkReportView report={walkReport} /> : null}
        {tab === "recorder" ? <FieldRecorderView addEntry={addEntry} /> : null}
      </div>
    </section>
  );
}
