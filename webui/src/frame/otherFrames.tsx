// The two other frames the root may choose; their features fill them.
import { ErrorBoundary } from "./ErrorBoundary";
import { NotBuiltPanel } from "./NotBuiltPanel";
import { ResizeHandles } from "./ResizeHandles";
import { SetupBanner } from "./SetupBanner";
import { TitleBar } from "./TitleBar";

export function DevConsoleFrameSlot() {
  return (
    <div className="app-frame">
      <TitleBar />
      <ResizeHandles />
      <main className="frame-main">
        <NotBuiltPanel name="Developer console" />
      </main>
    </div>
  );
}

export function SpectatorIngestFrameSlot() {
  return (
    <div className="app-frame">
      <TitleBar />
      <ResizeHandles />
      <SetupBanner />
      <main className="frame-main">
        <ErrorBoundary resetKey="ingest">
          <NotBuiltPanel name="Match Ingestion" />
        </ErrorBoundary>
      </main>
    </div>
  );
}
