// The two global shortcuts as the program has them stored; their defaults
// when the read fails. Nothing shows until the read has finished.
import { useEffect, useState } from "react";

import { hotkeyGetAll } from "../../services/commands";

export const HOTKEY_HINTS: ReadonlyArray<{ action: string; label: string; fallback: string }> = [
  { action: "toggle_overlay", label: "Show/Hide Window", fallback: "Ctrl+Shift+O" },
  { action: "manual_record_toggle", label: "Manual Record", fallback: "Ctrl+Shift+R" },
];

export function HotkeyHints() {
  const [stored, setStored] = useState<Record<string, unknown> | null>(null);

  useEffect(() => {
    let alive = true;
    hotkeyGetAll().then(
      (reply) => {
        if (alive) setStored(reply && typeof reply === "object" ? reply : {});
      },
      () => {
        if (alive) setStored({});
      },
    );
    return () => {
      alive = false;
    };
  }, []);

  if (stored === null) return null;
  return (
    <div className="hotkey-hints">
      {HOTKEY_HINTS.map((hint) => {
        const accel = typeof stored[hint.action] === "string" && stored[hint.action] !== "" ? (stored[hint.action] as string) : hint.fallback;
        return (
          <div key={hint.action} className="hotkey-hints__row" data-action={hint.action}>
            <span className="hotkey-hints__label">{hint.label}</span>
            <kbd className="hotkey-hints__keys">{accel}</kbd>
          </div>
        );
      })}
    </div>
  );
}
