// The two global shortcuts as the program has them stored; their defaults
// when the read fails. Nothing shows until the read has finished.
import { useCommand } from "../../services/useCommand";

export const HOTKEY_HINTS: ReadonlyArray<{ action: string; label: string; fallback: string }> = [
  { action: "toggle_overlay", label: "Show/Hide Window", fallback: "Ctrl+Shift+O" },
  { action: "manual_record_toggle", label: "Manual Record", fallback: "Ctrl+Shift+R" },
];

export function HotkeyHints() {
  const { read } = useCommand("hotkey_get_all", {});
  if (read.state === "asking") return null;
  const stored: Record<string, string> = (read.state === "answered" && read.value) || {};
  return (
    <div className="hotkey-hints">
      {HOTKEY_HINTS.map((hint) => {
        const accel = stored[hint.action] || hint.fallback;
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
