// Manage mode's bar: select all shown, the selection's count and size, and
// bulk delete behind a confirmation. Only ticked clips that are shown are
// deleted; ticks hidden by a filter stay out of it.
import { useState } from "react";

import { StyledButton } from "../../../components";
import { clipDeleteBulk } from "../../../services/commands";
import type { ClipItem } from "../../../services/notices";
import { DeleteQuestion } from "../DeleteQuestion";
import { sizeText } from "../../../components/sizeText";
import { bytesOf } from "./storage";

const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? "" : "s"}`;

export function bulkDeleteMessage(tickedCount: number, shownTickedBytes: number, pinnedCount: number): string {
  let message = `Delete ${plural(tickedCount, "clip")}`;
  if (shownTickedBytes > 0) message += ` (${sizeText(shownTickedBytes)})`;
  if (pinnedCount > 0) message += `, including ${plural(pinnedCount, "favourited clip")}`;
  return `${message}? This cannot be undone.`;
}

export function ManageBar({ clips, ticks, onTicksChange, onExit, onDeleted }: {
  clips: readonly ClipItem[];
  ticks: ReadonlySet<number>;
  onTicksChange: (ticks: Set<number>) => void;
  onExit: () => void;
  // The ids sent and how many the program deleted.
  onDeleted: (ids: number[], deleted: number) => void;
}) {
  const [confirming, setConfirming] = useState(false);
  const [running, setRunning] = useState(false);
  const shownTicked = clips.filter((clip) => ticks.has(clip.id as number));
  const everyShown = clips.length > 0 && shownTicked.length === clips.length;
  const bytes = bytesOf(shownTicked);
  const pinned = shownTicked.filter((clip) => clip.pinned).length;

  const confirm = () => {
    setConfirming(false);
    const ids = shownTicked.map((clip) => clip.id as number);
    if (ids.length === 0) return;
    setRunning(true);
    clipDeleteBulk(ids)
      .then(
        (deleted) => onDeleted(ids, typeof deleted === "number" ? deleted : ids.length),
        (error) => console.error("[ClipGallery] bulk delete failed:", error),
      )
      .finally(() => setRunning(false));
  };

  return (
    <div className="manage-bar">
      <label className="manage-bar__all">
        <input
          type="checkbox"
          checked={everyShown}
          onChange={() => onTicksChange(everyShown ? new Set() : new Set(clips.map((clip) => clip.id as number)))}
        />
        {`Select all (${clips.length})`}
      </label>
      <span className="manage-bar__summary">
        {`${ticks.size} selected`}
        {bytes > 0 && ` · ${sizeText(bytes)}`}
      </span>
      <span className="manage-bar__buttons">
        <StyledButton variant="secondary" onClick={onExit}>
          Cancel
        </StyledButton>
        <StyledButton
          variant="danger"
          className="manage-bar__delete"
          disabled={ticks.size === 0 || running}
          onClick={() => setConfirming(true)}
        >
          {running ? "Deleting…" : ticks.size > 0 ? `Delete ${ticks.size}` : "Delete"}
        </StyledButton>
      </span>
      {confirming && (
        <DeleteQuestion
          title="Delete Clips"
          message={bulkDeleteMessage(ticks.size, bytes, pinned)}
          onCancel={() => setConfirming(false)}
          onConfirm={confirm}
        />
      )}
    </div>
  );
}
