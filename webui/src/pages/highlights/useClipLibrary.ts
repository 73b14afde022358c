// The clip library as the highlights page holds it: the first read with
// the quota, a reload after anything that changed the library, the clips
// that arrive while the page is shown (`clip_saved`), and the edits the
// cards make. The library is read in columns (`clip_list_compact`), which
// stay small and quick at tens of thousands of clips. Once per run of the
// interface the first visit also fills in what older clips lack (duration,
// thumbnail, size, mode, score).
import { useCallback, useEffect, useRef, useState } from "react";

import { captureVideoConfig, clipBackfillMeta, clipListCompact, clipRescore } from "../../services/commands";
import { onEventWhileMounted } from "../../services/events";
import { toClipItem, type ClipItem } from "../../services/notices";
import type { ClipPatch } from "./card/useClipActions";
import { clipItemsFromColumns } from "./clipColumns";

export const DEFAULT_QUOTA_GB = 20;

// What the page keeps for the whole run of the interface, not per visit.
export class HighlightsRun {
  backfillStarted = false;
}
export const highlightsRun = new HighlightsRun();

export interface ClipLibrary {
  clips: ClipItem[];
  loading: boolean;
  // Set once the first read has ended, whatever its outcome.
  loaded: boolean;
  // The first read's rejection, until a reload succeeds.
  error: unknown;
  quotaGb: number;
  reload: () => Promise<void>;
  patchClip: (id: number, patch: ClipPatch) => void;
  dropClip: (id: number) => void;
  dropClips: (ids: readonly number[]) => void;
}

const countOf = (value: unknown) => (typeof value === "number" ? value : 0);

// A clip that arrives goes first, in place of a listed clip of the same id.
export function withArrival(clips: readonly ClipItem[], arrived: ClipItem): ClipItem[] {
  return [arrived, ...clips.filter((clip) => clip.id !== arrived.id)];
}

export function useClipLibrary(run: HighlightsRun = highlightsRun): ClipLibrary {
  const [clips, setClips] = useState<ClipItem[]>([]);
  const [loading, setLoading] = useState(true);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState<unknown>(undefined);
  const [quotaGb, setQuotaGb] = useState(DEFAULT_QUOTA_GB);
  const alive = useRef(true);

  const reload = useCallback(async () => {
    try {
      const list = await clipListCompact();
      if (!alive.current) return;
      setClips(clipItemsFromColumns(list));
      setError(undefined);
    } catch (failure) {
      console.error("[HighlightsPage] clipList failed:", failure);
    }
  }, []);

  useEffect(() => {
    alive.current = true;
    (async () => {
      try {
        const [list, config] = await Promise.all([clipListCompact(), captureVideoConfig().catch(() => null)]);
        if (!alive.current) return;
        setClips(clipItemsFromColumns(list));
        const quota = config?.quota_gb;
        if (typeof quota === "number" && Number.isFinite(quota) && quota !== 0) setQuotaGb(quota);
      } catch (failure) {
        console.error("[HighlightsPage] initial load failed:", failure);
        if (alive.current) setError(failure);
      }
      if (!alive.current) return;
      setLoaded(true);
      setLoading(false);
      if (run.backfillStarted) return;
      run.backfillStarted = true;
      try {
        const [filled, scored] = await Promise.all([clipBackfillMeta(), clipRescore()]);
        if ((countOf(filled) > 0 || countOf(scored) > 0) && alive.current) await reload();
      } catch (failure) {
        console.error("[HighlightsPage] clip backfill failed:", failure);
      }
    })();
    return () => {
      alive.current = false;
    };
  }, [run, reload]);

  useEffect(
    () =>
      onEventWhileMounted("clip_saved", (payload) => {
        const arrived = toClipItem(payload);
        if (arrived) setClips((current) => withArrival(current, arrived));
      }),
    [],
  );

  const patchClip = useCallback((id: number, patch: ClipPatch) => {
    setClips((current) => current.map((clip) => (clip.id === id ? { ...clip, ...patch } : clip)));
  }, []);
  const dropClips = useCallback((ids: readonly number[]) => {
    const gone = new Set<unknown>(ids);
    setClips((current) => current.filter((clip) => !gone.has(clip.id)));
  }, []);
  const dropClip = useCallback((id: number) => dropClips([id]), [dropClips]);

  return { clips, loading, loaded, error, quotaGb, reload, patchClip, dropClip, dropClips };
}
