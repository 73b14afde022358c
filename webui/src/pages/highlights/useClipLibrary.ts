// The clip library as the highlights page holds it: the first read with
// the quota, a reload after anything that changed the library, the clips
// that arrive while the page is shown (`clip_saved`), and the edits the
// cards make. The library is read in columns (`clip_list_compact`) and in
// parts: the first screen's clips at once, then the rest a part at a time,
// each after the last clip read, so that a library of tens of thousands of
// clips shows its first cards at once and the page answers while the rest
// arrives. Once per run of the interface the first visit also fills in what
// older clips lack (duration, thumbnail, size, mode, score).
import { useCallback, useEffect, useState } from "react";

import { captureVideoConfig, clipBackfillMeta, clipListCompact, clipRescore } from "../../services/commands";
import { onEventWhileMounted } from "../../services/events";
import { toClipItem, type ClipItem } from "../../services/notices";
import type { ClipColumns } from "../../services/types/clips";
import { useNewestRead } from "../../services/useNewestRead";
import { useStandingEffect } from "../../services/useStandingEffect";
import type { ClipPatch } from "./card/useClipActions";
import { clipItemsFromColumns } from "./clipColumns";

// The first part fills a few screens; the later ones are each read and
// decoded in a few milliseconds.
export const FIRST_PART = 120;
export const NEXT_PART = 2000;

interface LibraryPart {
  clips: ClipItem[];
  // Every clip of the library, read or not.
  total: number;
  // Where the next part starts; null after the last.
  next: { afterCreatedAt: number; afterId: number } | null;
}

async function readPart(limit: number, after: LibraryPart["next"]): Promise<LibraryPart> {
  const reply: Partial<ClipColumns> | null = await clipListCompact({ limit, ...after });
  const clips = clipItemsFromColumns(reply);
  const ids = Array.isArray(reply?.id) ? reply.id : [];
  const times = Array.isArray(reply?.createdAt) ? reply.createdAt : [];
  const last = ids.length - 1;
  const next =
    ids.length === limit && typeof ids[last] === "number" && typeof times[last] === "number"
      ? { afterCreatedAt: times[last], afterId: ids[last] }
      : null;
  const total = typeof reply?.total === "number" ? reply.total : clips.length;
  return { clips, total, next };
}

// Every clip after the first part, in order.
async function readRest(first: LibraryPart, alive: () => boolean): Promise<ClipItem[]> {
  const rest: ClipItem[] = [];
  for (let next = first.next; next !== null && alive(); ) {
    const part = await readPart(NEXT_PART, next);
    for (const clip of part.clips) rest.push(clip);
    next = part.next;
  }
  return rest;
}

// The clips read after the first part join the list the page holds by then
// (with its arrivals and edits), less the ones it already has: a clip that
// arrived meanwhile is newer than what was read.
export function withRest(clips: readonly ClipItem[], rest: readonly ClipItem[]): ClipItem[] {
  const held = new Set(clips.map((clip) => clip.id));
  const joined = [...clips];
  for (const clip of rest) if (!held.has(clip.id)) joined.push(clip);
  return joined;
}

export const DEFAULT_QUOTA_GB = 20;

// What the page keeps for the whole run of the interface, not per visit.
export class HighlightsRun {
  backfillStarted = false;
}
export const highlightsRun = new HighlightsRun();

export interface ClipLibrary {
  clips: ClipItem[];
  // Until the first part has been read.
  loading: boolean;
  // How many clips of the library are still to be read.
  unread: number;
  // Set once the first read has ended (every part), whatever its outcome.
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
  const [unread, setUnread] = useState(0);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState<unknown>(undefined);
  const [quotaGb, setQuotaGb] = useState(DEFAULT_QUOTA_GB);
  // The reloads that come after the first read (Retry, a repair, a delete,
  // an export): only the newest one shows what it read, so a slow read
  // overtaken by a newer one never puts back a list that was already
  // outdated, and one still on its way when the page is left reads no
  // further part and shows nothing.
  const reloads = useNewestRead();

  const reload = useCallback(async () => {
    const latest = reloads.begin();
    try {
      const first = await readPart(NEXT_PART, null);
      const rest = await readRest(first, latest);
      if (!latest()) return;
      setClips(first.clips.concat(rest));
      setUnread(0);
      setError(undefined);
    } catch (failure) {
      console.error("[HighlightsPage] clipList failed:", failure);
    }
  }, [reloads]);

  useStandingEffect((load) => {
    (async () => {
      try {
        const [first, config] = await Promise.all([readPart(FIRST_PART, null), captureVideoConfig().catch(() => null)]);
        if (!load.stands()) return;
        setClips(first.clips);
        setUnread(first.total - first.clips.length);
        const quota = config?.quota_gb;
        if (typeof quota === "number" && Number.isFinite(quota) && quota !== 0) setQuotaGb(quota);
        setLoading(false);
        const rest = await readRest(first, load.stands);
        if (!load.stands()) return;
        setClips((current) => withRest(current, rest));
        setUnread(0);
      } catch (failure) {
        console.error("[HighlightsPage] initial load failed:", failure);
        if (load.stands()) setError(failure);
      }
      if (!load.stands()) return;
      setLoaded(true);
      setLoading(false);
      if (run.backfillStarted) return;
      run.backfillStarted = true;
      try {
        const [filled, scored] = await Promise.all([clipBackfillMeta(), clipRescore()]);
        if ((countOf(filled) > 0 || countOf(scored) > 0) && load.stands()) await reload();
      } catch (failure) {
        console.error("[HighlightsPage] clip backfill failed:", failure);
      }
    })();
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

  return { clips, loading, unread, loaded, error, quotaGb, reload, patchClip, dropClip, dropClips };
}
