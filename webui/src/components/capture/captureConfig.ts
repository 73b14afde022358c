// How a capture settings panel writes the engine's configuration, and the
// loader both panels share. The engine reads its configuration at the next
// capture start, so a panel may either write each change at once (the
// developer console) or hand it to a host that writes it on its own Save
// (the settings page).
//
//   const video = useVideoConfig(immediateSaves);            // writes at once
//   const video = useVideoConfig(useStagedSaves(onStage, stagedValue)); // staged as "video"
//   video.update({ quality: 18 });                           // the whole config, one field changed
import { useCallback, useMemo, useRef, useState } from "react";

import { errorText } from "../../services/notices/errorText";
import { useStandingEffect } from "../../services/useStandingEffect";

// Runs `action` on the host's next Save; a later stage under the same name
// replaces it. `value` is the configuration the action writes.
export type StageFn = (name: string, action: () => Promise<unknown>, value?: unknown) => void;
// The value of the stage still waiting under `name`, if any.
export type StagedValueFn = (name: string) => unknown;

export type CaptureSaves =
  | { kind: "immediate" }
  | { kind: "staged"; stage: StageFn; pending?: StagedValueFn };

export const immediateSaves: CaptureSaves = { kind: "immediate" };

// Stable for one staging function, so a host can build it on every render.
// With `pending`, a panel opened again while its edit still waits for Save
// shows that edit rather than the stored document.
export function useStagedSaves(stage: StageFn, pending?: StagedValueFn): CaptureSaves {
  return useMemo(() => ({ kind: "staged", stage, pending }), [stage, pending]);
}

export interface CaptureConfigState<C> {
  // What the panel shows: the stored document laid over the defaults, with
  // the user's edits.
  config: C;
  // The stored document has arrived, or failed to.
  settled: boolean;
  // The failed load or immediate save, as shown in the panel.
  error: string | null;
  // Makes `next` current at once and writes (or stages) it whole.
  save: (next: C) => void;
  // `save` of the current configuration with `patch` laid over it.
  update: (patch: Partial<C>) => void;
}

export interface CaptureConfigSource<C> {
  // The stage name under the settings page's Save: "video" or "audio".
  stage: string;
  read: () => Promise<unknown>;
  write: (config: C) => Promise<unknown>;
  // The stored document laid over the defaults; anything unreadable reads
  // as the defaults.
  fromStored: (stored: unknown) => C;
}

export function useCaptureConfig<C>(source: CaptureConfigSource<C>, saves: CaptureSaves, enabled = true): CaptureConfigState<C> {
  const [waiting] = useState(() => (saves.kind === "staged" ? saves.pending?.(source.stage) : undefined));
  const [config, setConfig] = useState<C>(() => source.fromStored(waiting ?? null));
  const [settled, setSettled] = useState(!enabled);
  const [error, setError] = useState<string | null>(null);
  // The latest configuration, so two changes between renders both count.
  const current = useRef(config);
  // What the engine holds: an immediate save that fails puts it back.
  const stored = useRef(config);
  const edited = useRef(waiting !== undefined);

  useStandingEffect(
    (run) => {
      if (!enabled) return;
      source.read().then(
        run.keep((reply: unknown) => {
          setSettled(true);
          // An edit made before the answer already holds the whole document.
          if (edited.current) return;
          const loaded = source.fromStored(reply);
          current.current = loaded;
          stored.current = loaded;
          setConfig(loaded);
        }),
        run.keep((failure: unknown) => {
          setError(errorText(failure));
          setSettled(true);
        }),
      );
    },
    [source, enabled],
  );

  const save = useCallback(
    (next: C) => {
      edited.current = true;
      current.current = next;
      setConfig(next);
      if (saves.kind === "staged") {
        saves.stage(source.stage, () => source.write(next), next);
        return;
      }
      source.write(next).then(
        () => {
          stored.current = next;
          setError(null);
        },
        (failure) => {
          setError(errorText(failure));
          if (current.current !== next) return;
          current.current = stored.current;
          setConfig(stored.current);
        },
      );
    },
    [source, saves],
  );

  const update = useCallback((patch: Partial<C>) => save({ ...current.current, ...patch }), [save]);

  return { config, settled, error, save, update };
}
