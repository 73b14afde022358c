// What the buttons of a clip card do. Favourite and rename change the card
// at once and put the old value back when the program refuses; the other
// actions only log a failure.
import { useEffect, useRef, useState } from "react";

import { clipCopyFile, clipDelete, clipRename, clipSetPinned, clipShowInFolder } from "../../../services/commands";
import type { ClipItem } from "../../../services/notices";

export const TITLE_MAX = 80;
export const COPIED_MS = 1500;

export type ClipPatch = Partial<Pick<ClipItem, "pinned" | "title" | "audioTracks">>;

export interface ClipCardCallbacks {
  onPatched: (id: number, patch: ClipPatch) => void;
  onDeleted: (id: number) => void;
}

// Trimmed and cut to 80 characters; nothing left means no title.
export function normaliseTitle(draft: string): string | null {
  const cut = Array.from(draft.trim()).slice(0, TITLE_MAX).join("").trim();
  return cut === "" ? null : cut;
}

export function useClipActions(clip: ClipItem, { onPatched, onDeleted }: ClipCardCallbacks) {
  const id = clip.id as number;
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (copiedTimer.current) clearTimeout(copiedTimer.current);
  }, []);

  const toggleFavourite = () => {
    const before = clip.pinned;
    onPatched(id, { pinned: !before });
    clipSetPinned(id, !before).catch((error) => {
      console.error("[ClipCard] favourite failed:", error);
      onPatched(id, { pinned: before });
    });
  };

  const rename = (draft: string) => {
    const title = normaliseTitle(draft);
    const before = clip.title ?? null;
    if (title === before) return;
    onPatched(id, { title });
    clipRename(id, title).catch((error) => {
      console.error("[ClipCard] rename failed:", error);
      onPatched(id, { title: before });
    });
  };

  const showInFolder = () => {
    clipShowInFolder(id).catch((error) => console.error("[ClipCard] show in folder failed:", error));
  };

  const copyFile = () => {
    clipCopyFile(id).then(
      () => {
        setCopied(true);
        if (copiedTimer.current) clearTimeout(copiedTimer.current);
        copiedTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
      },
      (error) => console.error("[ClipCard] copy file failed:", error),
    );
  };

  const remove = () => {
    clipDelete(id).then(
      () => onDeleted(id),
      (error) => console.error("[ClipCard] delete failed:", error),
    );
  };

  return { copied, toggleFavourite, rename, showInFolder, copyFile, remove };
}
