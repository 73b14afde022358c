// The two other frames the root may choose; their features fill them.
import { NotBuiltPanel } from "./NotBuiltPanel";
import { ResizeHandles } from "./ResizeHandles";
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

export { IngestFrame as SpectatorIngestFrameSlot } from "./IngestFrame";
