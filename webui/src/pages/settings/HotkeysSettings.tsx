// The Hotkeys tab: the two global hotkeys with their accelerators, each
// reassigned by pressing the new combination, reset to its default or
// unbound. Every change goes straight to the hotkey commands, which
// register and store it; nothing here waits for Save.
import { RefreshCw, RotateCcw, X } from "lucide-react";
import { useCallback, useEffect, useState } from "react";

import { pageHasKeyboard, StyledButton } from "../../components";
import { hotkeyClear, hotkeyGetAll, hotkeyRebind, hotkeyReset } from "../../services/commands";
import { acceleratorOf, bindingsFrom, EDITOR_SHORTCUTS, HOTKEY_ACTIONS } from "./hotkeyText";

// A command's rejection text when it is text, else the fixed line.
const failureText = (error: unknown, fallback: string) =>
  typeof error === "string" && error !== "" ? error : fallback;

function useHotkeyBindings() {
  const [bindings, setBindings] = useState<Record<string, string>>(() => bindingsFrom({}));
  const [loading, setLoading] = useState(true);
  const load = useCallback(async () => {
    setLoading(true);
    try {
      setBindings(bindingsFrom(await hotkeyGetAll()));
    } catch (error) {
      console.error("[HotkeysSettings] Failed to load hotkeys:", error);
    } finally {
      setLoading(false);
    }
  }, []);
  useEffect(() => {
    void load();
  }, [load]);
  const set = useCallback(
    (action: string, accel: string) => setBindings((before) => ({ ...before, [action]: accel })),
    [],
  );
  return { bindings, loading, load, set };
}

// While listening, every key-down and key-up of the window comes here
// first and goes no further; a complete combination ends the listening. A
// dialog that opens meanwhile (the close prompt, say) keeps its own keys.
function useKeyCapture(listening: boolean, onCombination: (accel: string) => void) {
  useEffect(() => {
    if (!listening) return;
    const onKey = (event: KeyboardEvent) => {
      if (!pageHasKeyboard()) return;
      event.preventDefault();
      event.stopPropagation();
      if (event.type !== "keydown") return;
      const accel = acceleratorOf(event);
      if (accel) onCombination(accel);
    };
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("keyup", onKey, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("keyup", onKey, true);
    };
  }, [listening, onCombination]);
}

export function HotkeysSettings() {
  const { bindings, loading, load, set } = useHotkeyBindings();
  const [assigning, setAssigning] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  const assign = useCallback(
    async (accel: string) => {
      const action = assigning;
      setAssigning(null);
      if (!action) return;
      try {
        await hotkeyRebind(action, accel);
        set(action, accel);
      } catch (failure) {
        console.error("[HotkeysSettings] Failed to assign hotkey:", failure);
        setError(failureText(failure, `Could not bind ${accel}`));
      }
    },
    [assigning, set],
  );
  useKeyCapture(assigning !== null, assign);

  const unbind = async (action: string) => {
    setError(null);
    try {
      await hotkeyClear(action);
      set(action, "");
    } catch (failure) {
      console.error("[HotkeysSettings] Failed to unbind hotkey:", failure);
      setError(failureText(failure, "Could not unbind hotkey"));
    }
  };

  const reset = async (action: string, fallback: string) => {
    setError(null);
    try {
      await hotkeyReset(action);
      set(action, fallback);
    } catch (failure) {
      console.error("[HotkeysSettings] Failed to reset hotkey:", failure);
      setError(failureText(failure, "Could not reset hotkey"));
    }
  };

  return (
    <div className="settings-tab settings-tab--hotkeys">
      <p className="setting-note">Global Hotkeys only work while Deadlock is running.</p>
      {error && (
        <p className="hotkeys__error" role="alert">
          {error}
        </p>
      )}
      {loading ? (
        <p className="hotkeys__loading">Loading hotkeys...</p>
      ) : (
        <div className="hotkeys__list">
          {HOTKEY_ACTIONS.map(({ action, label, description, fallback }) => {
            const accel = bindings[action] ?? "";
            const listening = assigning === action;
            return (
              <div key={action} className="hotkeys__row" data-action={action}>
                <div className="setting-row__text">
                  <span className="setting-row__label">{label}</span>
                  <span className="setting-row__description">{description}</span>
                </div>
                <div className="hotkeys__controls">
                  {listening ? (
                    <>
                      <span className="hotkeys__listening" role="status">
                        Press keys...
                      </span>
                      <StyledButton title="Cancel" onClick={() => setAssigning(null)}>
                        Cancel
                      </StyledButton>
                    </>
                  ) : (
                    <>
                      <button
                        type="button"
                        className={accel ? "hotkeys__binding" : "hotkeys__binding is-unset"}
                        title="Click to change"
                        onClick={() => {
                          setError(null);
                          setAssigning(action);
                        }}
                      >
                        {accel || "Not set"}
                      </button>
                      {accel && (
                        <button type="button" className="icon-button hotkeys__unbind" title="Unbind" aria-label="Unbind"
                          onClick={() => void unbind(action)}>
                          <X aria-hidden="true" />
                        </button>
                      )}
                      {accel !== fallback && (
                        <button type="button" className="icon-button hotkeys__reset" title="Reset to default"
                          aria-label="Reset to default" onClick={() => void reset(action, fallback)}>
                          <RotateCcw aria-hidden="true" />
                        </button>
                      )}
                    </>
                  )}
                </div>
              </div>
            );
          })}
        </div>
      )}
      <section className="hotkeys__editor" aria-label="Editor Shortcuts">
        <h3 className="setting-group__title">Editor Shortcuts</h3>
        <p className="setting-note">Active when the clip editor is focused</p>
        <dl className="hotkeys__editor-grid">
          {EDITOR_SHORTCUTS.map(({ label, keys }) => (
            <div key={label} className="hotkeys__editor-item">
              <dt>{label}</dt>
              <dd>
                <kbd>{keys}</kbd>
              </dd>
            </div>
          ))}
        </dl>
      </section>
      <StyledButton title="Refresh hotkey bindings" onClick={() => void load()}>
        <RefreshCw aria-hidden="true" />
        Refresh
      </StyledButton>
    </div>
  );
}
