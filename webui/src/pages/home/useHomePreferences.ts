// The home page's three switches over the preferences (auto capture,
// full-match capture, Discord presence) and the encoder warning. Read
// afresh at mount and after every preferences change; each click changes
// the switch at once and puts it back when the save fails.
import { useCallback, useEffect, useState } from "react";

import { captureStatus, discordApply } from "../../services/commands";
import { PREFS_CHANGED_EVENT, UserPreferences, type PreferenceStore } from "../../services/prefs";
import type { Preferences } from "../../services/types";
import { useNewestRead } from "../../services/useNewestRead";

export interface HomeSwitches {
  autoCapture: boolean;
  fullMatch: boolean;
  discord: boolean;
}

const section = (document: Preferences, name: string): Record<string, unknown> => {
  const value = document[name];
  return value && typeof value === "object" ? (value as Record<string, unknown>) : {};
};

export function switchesFrom(document: Preferences): HomeSwitches {
  const highlights = section(document, "highlights");
  const autoCapture = highlights.enabled === true;
  return {
    autoCapture,
    fullMatch: autoCapture && highlights.recordFullMatch === true,
    discord: section(document, "social").discordRichPresence === true,
  };
}

// A software encoder warns only while highlights are on and the engine
// names an encoder.
export async function encoderWarning(autoCapture: boolean): Promise<boolean> {
  if (!autoCapture) return false;
  try {
    const status = await captureStatus();
    if (typeof status?.encoder !== "string" || status.encoder === "") return false;
    return status.hardware_encoder === false;
  } catch {
    return false;
  }
}

export function useHomePreferences(store: PreferenceStore = UserPreferences) {
  // Unset until the preferences have loaded.
  const [switches, setSwitches] = useState<HomeSwitches | null>(null);
  const [warning, setWarning] = useState(false);
  // A read comes from the mount, a preferences change or a refused save:
  // the newest one's answer counts, and none after the page was left.
  const reads = useNewestRead();

  const read = useCallback(async () => {
    const newest = reads.begin();
    const document = await store.load(true);
    if (!newest()) return;
    const next = switchesFrom(document);
    setSwitches(next);
    const warn = await encoderWarning(next.autoCapture);
    if (newest()) setWarning(warn);
  }, [store, reads]);

  useEffect(() => {
    void read();
    const onChange = () => void read();
    window.addEventListener(PREFS_CHANGED_EVENT, onChange);
    return () => window.removeEventListener(PREFS_CHANGED_EVENT, onChange);
  }, [read]);

  const toggleCapture = useCallback(async () => {
    if (!switches) return;
    const before = switches;
    let saved: boolean;
    if (before.fullMatch) {
      // Only full-match capture goes off; auto capture stays on.
      setSwitches({ ...before, fullMatch: false });
      saved = await store.set("highlights", "recordFullMatch", false);
    } else if (!before.autoCapture) {
      setSwitches({ ...before, autoCapture: true });
      saved = await store.updateSection("highlights", { enabled: true, autoCaptureEnabled: true });
    } else {
      setSwitches({ ...before, autoCapture: false });
      setWarning(false);
      saved = await store.set("highlights", "enabled", false);
    }
    if (!saved && reads.present()) {
      setSwitches(before);
      void read();
    }
  }, [switches, store, read, reads]);

  const toggleDiscord = useCallback(async () => {
    if (!switches) return;
    const before = switches;
    setSwitches({ ...before, discord: !before.discord });
    const saved = await store.set("social", "discordRichPresence", !before.discord);
    if (!saved) {
      if (reads.present()) setSwitches(before);
      return;
    }
    discordApply().catch(() => {});
  }, [switches, store, reads]);

  return { switches, warning, toggleCapture, toggleDiscord };
}
