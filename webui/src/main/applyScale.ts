import { PREFS_CHANGED_EVENT, type PreferenceStore } from "../services/prefs";
import { setUiScale } from "../services/scale";

function storedSize(store: PreferenceStore): unknown {
  const display = store.current()?.display;
  return (display && typeof display === "object" && display.uiScale) || "medium";
}

// Start-up: "medium" at once, then the stored size once the preferences
// have loaded, and again after every save. A failed load keeps "medium".
export async function applyScaleFromPreferences(store: PreferenceStore): Promise<void> {
  setUiScale("medium");
  window.addEventListener(PREFS_CHANGED_EVENT, () => setUiScale(storedSize(store)));
  try {
    await store.load();
    setUiScale(storedSize(store));
  } catch {
    // The store reports its own failures; the scale stays "medium".
  }
}
