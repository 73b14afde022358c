// The spectator frame of the ingest build; its feature fills it.
import { ErrorBoundary } from "./ErrorBoundary";
import { NotBuiltPanel } from "./NotBuiltPanel";
import { ResizeHandles } from "./ResizeHandles";
import { SetupBanner } from "./SetupBanner";
import { TitleBar } from "./TitleBar";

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
