// The Display tab's place until the display settings fill it.
import type { SettingsTabProps } from "../tabTypes";

export function DisplaySettings(_props: SettingsTabProps) {
  return (
    <div className="settings-tab settings-tab--display">
      <p className="setting-note">Display settings: not built yet</p>
    </div>
  );
}
