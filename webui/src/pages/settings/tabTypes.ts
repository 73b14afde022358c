// What every settings tab is given. Edits go to the page's draft and need
// Save; a tab that saves elsewhere (the capture engine's configuration)
// stages its save under a name, and the page runs it on Save.
import type { Preferences } from "../../services/types";
import type { StageAction } from "./settingsDraft";

export type SettingsTabId = "general" | "display" | "highlights" | "hotkeys" | "social";

export interface SettingsTabProps {
  draft: Preferences;
  onChange: (section: string, key: string, value: unknown) => void;
  onChangeSection: (section: string, values: Record<string, unknown>) => void;
  // Runs `action` on the next Save; a later stage under the same name
  // replaces it. A stage that fails stays staged and its text is shown.
  // `value` is what the action writes, read back by `stagedValue`.
  onStage: (name: string, action: StageAction, value?: unknown) => void;
  stagedValue: (name: string) => unknown;
  // The page's own Close (which may ask about unsaved changes) and its
  // reset of the draft to the defaults.
  onClosePage: () => void;
  onResetDraft: () => void;
}

// A section of the draft as an object, whatever is stored.
export function sectionOf(draft: Preferences | null, name: string): Record<string, unknown> {
  const value = draft?.[name];
  return value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}
