// The settings page's tabs, in order, with what each shows.
import type { ComponentType } from "react";

import { DisplaySettings } from "./display/DisplaySettings";
import { GeneralSettings } from "./GeneralSettings";
import { HighlightSettings } from "./highlights/HighlightSettings";
import { HotkeysSettings } from "./HotkeysSettings";
import { SocialSettings } from "./SocialSettings";
import type { SettingsTabId, SettingsTabProps } from "./tabTypes";

export interface SettingsTab {
  id: SettingsTabId;
  label: string;
  Component: ComponentType<SettingsTabProps>;
}

export const SETTINGS_TABS: readonly SettingsTab[] = [
  { id: "general", label: "General", Component: GeneralSettings },
  { id: "display", label: "Display", Component: DisplaySettings },
  { id: "highlights", label: "Highlights", Component: HighlightSettings },
  { id: "hotkeys", label: "Hotkeys", Component: HotkeysSettings },
  { id: "social", label: "Social", Component: SocialSettings },
];
