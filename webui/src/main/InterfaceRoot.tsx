// The root: asks the build's mode, then mounts the providers, the chosen
// frame and, beside it, the page-wide notices and the close prompt. Page
// locations live in memory: every start opens "/" and the document's
// address never changes. The developer console is a file of its own,
// fetched only when the console is the face asked for.
import { Suspense, useState } from "react";
import { MemoryRouter } from "react-router";

import { CompanionFrame } from "../frame";
import { ClosePrompt } from "../frame/ClosePrompt";
import { lazyNamed } from "../frame/lazyNamed";
import { SpectatorIngestFrameSlot } from "../frame/otherFrames";
import { AccountProvider } from "../services/account";
import { AppProvider } from "../services/catalog";
import { ClipSavedNotices, RecordingErrorNotice, ToastList, ToastProvider } from "../services/notices";
import { useStandingEffect } from "../services/useStandingEffect";
import { askIngestMode, frameFor, readDevFlag, writeDevFlag, type Frame } from "./mode";

const DeveloperConsole = lazyNamed(() => import("../devconsole/DeveloperConsole"), "DeveloperConsole");

function ChosenFrame({ frame, onDevModeChange }: { frame: Frame; onDevModeChange: (on: boolean) => void }) {
  if (frame === "devconsole") {
    return (
      <Suspense fallback={null}>
        <DeveloperConsole onDevModeChange={onDevModeChange} />
      </Suspense>
    );
  }
  if (frame === "ingest") return <SpectatorIngestFrameSlot />;
  return <CompanionFrame />;
}

// The entry script asks the mode as it renders the root, so the request
// leaves before anything paints; without one the root asks itself.
export function InterfaceRoot({ mode }: { mode?: Promise<boolean> }) {
  const [devFlag, setDevFlag] = useState(readDevFlag);
  // The one switch between the faces: stores the flag and swaps at once.
  const switchDevMode = (on: boolean) => {
    writeDevFlag(on);
    setDevFlag(on);
  };
  const [ingest, setIngest] = useState<boolean | null>(null);
  const [request] = useState(() => mode ?? askIngestMode());

  useStandingEffect(
    (run) => {
      void request.then(run.keep(setIngest));
    },
    [request],
  );

  // Until the mode is known the window shows only the page background.
  if (ingest === null) return null;
  return (
    <AccountProvider>
      <AppProvider>
        <ToastProvider>
          <MemoryRouter initialEntries={["/"]}>
            <ChosenFrame frame={frameFor(devFlag, ingest)} onDevModeChange={switchDevMode} />
          </MemoryRouter>
          <ToastList />
          <ClipSavedNotices />
          <RecordingErrorNotice />
          <ClosePrompt />
        </ToastProvider>
      </AppProvider>
    </AccountProvider>
  );
}
