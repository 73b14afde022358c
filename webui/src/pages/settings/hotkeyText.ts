// The two global hotkeys and how a pressed combination becomes the
// accelerator text the hotkey commands take: the held modifiers in the
// fixed order Ctrl, Alt, Shift, then the key's name, joined by "+".

export interface HotkeyAction {
  action: string;
  label: string;
  description: string;
  fallback: string;
}

export const HOTKEY_ACTIONS: readonly HotkeyAction[] = [
  {
    action: "toggle_overlay",
    label: "Show/Hide Window",
    description: "Minimize or restore the Quillmarsh window",
    fallback: "Ctrl+Shift+O",
  },
  {
    action: "manual_record_toggle",
    label: "Manual Record",
    description: "Capture instant clip or start/stop recording (active while Deadlock is focused)",
    fallback: "Ctrl+Shift+R",
  },
];

const NAMED_KEYS: Readonly<Record<number, string>> = {
  8: "Backspace",
  9: "Tab",
  13: "Enter",
  16: "Shift",
  17: "Ctrl",
  18: "Alt",
  19: "Pause",
  20: "CapsLock",
  27: "Esc",
  32: "Space",
  33: "PageUp",
  34: "PageDown",
  35: "End",
  36: "Home",
  37: "Left",
  38: "Up",
  39: "Right",
  40: "Down",
  45: "Insert",
  46: "Delete",
  91: "Win",
  93: "Menu",
  106: "Num*",
  107: "Num+",
  109: "Num-",
  110: "Num.",
  111: "Num/",
  186: ";",
  187: "=",
  188: ",",
  189: "-",
  190: ".",
  191: "/",
  192: "`",
  219: "[",
  220: "\\",
  221: "]",
  222: "'",
};

export function keyName(code: number): string {
  if (code >= 48 && code <= 57) return String(code - 48);
  if (code >= 65 && code <= 90) return String.fromCharCode(code);
  if (code >= 96 && code <= 105) return `Num${code - 96}`;
  if (code >= 112 && code <= 123) return `F${code - 111}`;
  return NAMED_KEYS[code] ?? `Key${code}`;
}

// Shift, Ctrl, Alt and Win pressed alone.
const MODIFIER_CODES = new Set([16, 17, 18, 91]);

export interface PressedKeys {
  keyCode: number;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

// The accelerator of a key-down, or null while the combination is not
// complete: a modifier alone, or a key without Ctrl, Alt or Shift. The Win
// key is no modifier here.
export function acceleratorOf(press: PressedKeys): string | null {
  if (MODIFIER_CODES.has(press.keyCode)) return null;
  if (!press.ctrlKey && !press.altKey && !press.shiftKey) return null;
  const parts: string[] = [];
  if (press.ctrlKey) parts.push("Ctrl");
  if (press.altKey) parts.push("Alt");
  if (press.shiftKey) parts.push("Shift");
  parts.push(keyName(press.keyCode));
  return parts.join("+");
}

// The accelerator of each action in the answer of `hotkey_get_all`, its
// default where the answer has none.
export function bindingsFrom(answer: unknown): Record<string, string> {
  const stored = answer && typeof answer === "object" ? (answer as Record<string, unknown>) : {};
  return Object.fromEntries(
    HOTKEY_ACTIONS.map(({ action, fallback }) => [action, typeof stored[action] === "string" ? (stored[action] as string) : fallback]),
  );
}

export const EDITOR_SHORTCUTS: ReadonlyArray<{ label: string; keys: string }> = [
  { label: "Play/Pause", keys: "Space" },
  { label: "Frame Step", keys: "← / →" },
  { label: "Skip 5s", keys: "Shift+← / →" },
  { label: "Mark In/Out", keys: "I / O" },
  { label: "Delete", keys: "Del" },
  { label: "Undo/Redo", keys: "Ctrl+Z / Y" },
  { label: "Export", keys: "Ctrl+S" },
  { label: "Mute", keys: "M" },
];
