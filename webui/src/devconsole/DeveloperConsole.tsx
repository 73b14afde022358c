// The developer console: the face the interface shows instead of the
// companion frame while the stored developer flag is on. It keeps the
// reader status, the last walk report and the log ring; each tab is a view
// of its own, mounted only while selected.
import { useCallback, useEffect, useRef, useState } from "react";

import { ResizeHandles } from "../components/ResizeHandles";
import { TitleBar } from "../components/TitleBar";
import { getStatus, liveDetailSet, reconnect, walkNow } from "../services/commands";
import { onEventWhileMounted } from "../services/events";
import type { ReaderStatus } from "../services/types";
import { useStandingEffect } from "../services/useStandingEffect";
import type { WalkReport } from "../services/generated/types";
import { ConsoleDrawer } from "./ConsoleDrawer";
import { ConsoleTopBar } from "./ConsoleTopBar";
import { downloadText } from "./download";
import { errorText, replyText, sameStatus } from "./format";
import { exportText, LogRing, type Level, type LogEntry } from "./logRing";
import { CONSOLE_TABS, tabGroups, type TabId } from "./tabs";
import { TabView } from "./TabView";

export const OPEN_REFRESH_MS = 200;
export const CLOSED_REFRESH_MS = 1000;
export const EXPORT_NAME = "quillmarsh-debug-log.json";

// Adds an entry of the console's own: target "cmd:" and the command.
export type AddLogEntry = (level: Level, command: string, message: string) => void;

const ignore = () => {};

export interface DeveloperConsoleProps {
  // The entry's switch between the console and the companion frame; the
  // console shows no control for it.
  onDevModeChange?: (on: boolean) => void;
  ring?: LogRing;
}

export function DeveloperConsole({ ring: givenRing }: DeveloperConsoleProps) {
  const ring = useRef(givenRing ?? new LogRing()).current;
  const [status, setStatus] = useState<ReaderStatus | null>(null);
  const [walkReport, setWalkReport] = useState<WalkReport | null>(null);
  const [tab, setTab] = useState<TabId>("live");
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [count, setCount] = useState(0);
  const [view, setView] = useState<readonly LogEntry[]>([]);

  const takeStatus = useCallback((next: ReaderStatus) => {
    setStatus((shown) => (sameStatus(shown, next) ? shown : next));
  }, []);

  useStandingEffect((run) => {
    liveDetailSet(true).catch(ignore);
    const ends = [
      onEventWhileMounted("log", (payload) => ring.take(payload)),
      onEventWhileMounted("status", takeStatus),
      onEventWhileMounted("walk_report", (report) => setWalkReport(report)),
    ];
    getStatus().then(
      run.keep((first: ReaderStatus | null) => {
        if (first) takeStatus(first);
      }),
      ignore,
    );
    return () => {
      liveDetailSet(false).catch(ignore);
      for (const end of ends) end();
    };
  }, [ring, takeStatus]);

  // Records arrive at any rate; the drawer redraws at most every 200 ms
  // while open, and while closed only the button's count moves, once a
  // second.
  useEffect(() => {
    if (drawerOpen) {
      ring.fresh = false;
      setCount(ring.size);
      setView(ring.entries.slice());
    }
    const timer = setInterval(
      () => {
        if (!ring.fresh) return;
        ring.fresh = false;
        setCount(ring.size);
        if (drawerOpen) setView(ring.entries.slice());
      },
      drawerOpen ? OPEN_REFRESH_MS : CLOSED_REFRESH_MS,
    );
    return () => clearInterval(timer);
  }, [drawerOpen, ring]);

  const addEntry = useCallback<AddLogEntry>(
    (level, command, message) => ring.push({ ts: Date.now(), level, target: `cmd:${command}`, message }),
    [ring],
  );

  const run = (command: string, action: () => Promise<unknown>) => () => {
    action().then(
      (reply) => addEntry("INFO", command, replyText(reply)),
      (error: unknown) => addEntry("ERROR", command, errorText(error)),
    );
  };

  const clear = () => {
    ring.clear();
    ring.fresh = false;
    setCount(0);
    setView([]);
  };

  const exportRing = () => downloadText(EXPORT_NAME, exportText(ring.entries), "application/json");

  const selected = CONSOLE_TABS.some((entry) => entry.id === tab) ? tab : "live";
  return (
    <div className="app-frame dc-frame">
      <TitleBar />
      <ResizeHandles />
      <ConsoleTopBar
        status={status}
        logCount={count}
        onReconnect={run("reconnect", reconnect)}
        onWalkNow={run("walk_now", walkNow)}
        onToggleDrawer={() => setDrawerOpen((open) => !open)}
      />
      <nav className="dc-tabs" aria-label="Console tabs">
        {tabGroups().map(({ group, tabs }) => (
          <div key={group} className="dc-tabs__group">
            <div className="dc-tabs__group-name">{group}</div>
            <div className="dc-tabs__row">
              {tabs.map((entry) => (
                <button
                  key={entry.id}
                  type="button"
                  className={`dc-tab${selected === entry.id ? " is-active" : ""}`}
                  aria-pressed={selected === entry.id}
                  title={entry.description}
                  data-tab={entry.id}
                  onClick={() => setTab(entry.id)}
                >
                  <span className="dc-tab__label">{entry.label}</span>
                  <span className="dc-tab__description">{entry.description}</span>
                </button>
              ))}
            </div>
          </div>
        ))}
      </nav>
      <main className="dc-view">
        <TabView tab={selected} />
      </main>
      {drawerOpen ? (
        <ConsoleDrawer
          entries={view}
          walkReport={walkReport}
          addEntry={addEntry}
          onClear={clear}
          onExport={exportRing}
          onHide={() => setDrawerOpen(false)}
        />
      ) : null}
    </div>
  );
}
