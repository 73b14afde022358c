// What the highlights page holds for its editor column: which clip the
// editor shows and how (`EditorMode`), and the reel of clips with their
// chosen segments. The gallery reads the selection and the reel; the
// editor column changes them through the operations below.
import { useCallback, useEffect, useMemo, useState } from "react";

import type { ClipItem } from "../../services/notices";

export interface Segment {
  start: number;
  // Null while the segment is still being marked.
  end: number | null;
}

export interface ReelClip extends ClipItem {
  segments: Segment[];
}

export type EditorModeName = "idle" | "preview" | "edit";

export interface EditorMode {
  mode: EditorModeName;
  // The clip the editor shows; a deep link may name one as raw text.
  clipId: number | string | null;
  // The reel clip selected on the timeline.
  timelineClipId: number | null;
}

export const IDLE: EditorMode = { mode: "idle", clipId: null, timelineClipId: null };

// A clip added without a known length gets this many seconds.
export const DEFAULT_SEGMENT_S = 15;

export const wholeClip = (clip: ClipItem): Segment[] => [
  { start: 0, end: typeof clip.duration === "number" && clip.duration > 0 ? clip.duration : DEFAULT_SEGMENT_S },
];

// Within the shown list, from the current clip, wrapping at both ends; from
// the first clip when the current one is not shown.
export function steppedClipId(shown: readonly ClipItem[], current: EditorMode["clipId"], delta: number): ClipItem["id"] | undefined {
  if (shown.length === 0) return undefined;
  const at = shown.findIndex((clip) => clip.id === current);
  if (at < 0) return shown[0].id;
  return shown[(((at + delta) % shown.length) + shown.length) % shown.length].id;
}

// The clip a "/highlights?clipId=" link names: the number, or the raw text
// when it is none (a clip the library lacks then shows nothing).
export function linkedClipId(search: string): number | string | null {
  const raw = new URLSearchParams(search).get("clipId");
  if (raw === null || raw === "") return null;
  const id = Number(raw);
  return Number.isFinite(id) && raw.trim() !== "" ? id : raw;
}

export function useEditorState(library: readonly ClipItem[], shown: readonly ClipItem[], loaded: boolean) {
  const [editor, setEditor] = useState<EditorMode>(IDLE);
  const [reel, setReel] = useState<ReelClip[]>([]);

  // Clips deleted from the library leave the reel.
  useEffect(() => {
    if (!loaded) return;
    setReel((current) => {
      if (current.length === 0) return current;
      const ids = new Set(library.map((clip) => clip.id));
      const kept = current.filter((entry) => ids.has(entry.id));
      return kept.length === current.length ? current : kept;
    });
  }, [library, loaded]);

  const selectClip = useCallback((id: number | string) => setEditor((current) => ({ ...current, mode: "preview", clipId: id })), []);
  const selectReelClip = useCallback((id: number) => setEditor({ mode: "edit", clipId: id, timelineClipId: id }), []);
  const stepPreview = useCallback(
    (delta: number) =>
      setEditor((current) => {
        const next = steppedClipId(shown, current.clipId, delta);
        return next === undefined ? current : { ...current, mode: "preview", clipId: next as number };
      }),
    [shown],
  );
  const addToEditor = useCallback((clip: ClipItem) => {
    setReel((current) => (current.some((entry) => entry.id === clip.id) ? current : [...current, { ...clip, segments: wholeClip(clip) }]));
    setEditor({ mode: "edit", clipId: clip.id as number, timelineClipId: clip.id as number });
  }, []);
  const removeFromReel = useCallback((id: number) => {
    setReel((current) => current.filter((entry) => entry.id !== id));
    setEditor((current) => (current.timelineClipId === id ? { ...current, timelineClipId: null } : current));
  }, []);
  const updateReelClip = useCallback((id: number, patch: Partial<ReelClip>) => {
    setReel((current) => current.map((entry) => (entry.id === id ? { ...entry, ...patch } : entry)));
  }, []);
  const reorderReel = useCallback((order: ReelClip[]) => setReel(order), []);
  const clearReel = useCallback(() => {
    setReel([]);
    setEditor((current) => (current.mode === "edit" ? IDLE : { ...current, timelineClipId: null }));
  }, []);

  const reelIds = useMemo(() => new Set(reel.map((entry) => entry.id as number)), [reel]);
  const previewClip = useMemo(() => {
    if (editor.mode !== "preview") return null;
    return shown.find((clip) => clip.id === editor.clipId) ?? library.find((clip) => clip.id === editor.clipId) ?? null;
  }, [editor, shown, library]);

  return {
    editor,
    setEditor,
    reel,
    setReel,
    reelIds,
    previewClip,
    selectClip,
    selectReelClip,
    stepPreview,
    addToEditor,
    removeFromReel,
    updateReelClip,
    reorderReel,
    clearReel,
  };
}

export type EditorState = ReturnType<typeof useEditorState>;
