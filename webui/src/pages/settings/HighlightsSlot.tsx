// The Highlights tab's place until the capture settings fill it. They
// stage the capture engine's "video" and "audio" saves through the page.
import type { SettingsTabProps } from "./tabTypes";

export function HighlightsSlot(_props: SettingsTabProps) {
  return (
    <div className="settings-tab settings-tab--highlights">
      <p className="setting-note">Highlight and capture settings: not built yet</p>
    </div>
  );
}
