// The action row of a clip card. No press here reaches the card, so an
// action never also selects the clip. Copy is offered where the program
// can put a file on the clipboard, which it says through the bridge.
import { Check, Clapperboard, Copy, FolderOpen, Pencil, Star, Trash2 } from "lucide-react";
import { useState, type KeyboardEvent as ReactKeyboardEvent, type MouseEvent, type ReactNode } from "react";

import { join } from "../../../look";
import { platform } from "../../../services/bridge";
import type { ClipItem } from "../../../services/notices";
import { DeleteQuestion } from "../DeleteQuestion";

const COPY_PLATFORMS = ["windows", "linux"];
export const copyOffered = () => COPY_PLATFORMS.includes(platform());

function Action({ label, tip, onPress, disabled, active, children, className }: {
  label: string;
  tip: string;
  onPress: () => void;
  disabled?: boolean;
  active?: boolean;
  children: ReactNode;
  className?: string;
}) {
  return (
    <button
      type="button"
      className={join("clip-action", active && "is-active", className)}
      title={tip}
      disabled={disabled}
      onClick={(event: MouseEvent) => {
        event.stopPropagation();
        onPress();
      }}
    >
      {children}
      <span className="clip-action__label">{label}</span>
    </button>
  );
}

// An action's keys stay out of the card's. The delete question is drawn in
// a portal, so its keys pass through here on their way up the component
// tree: they must go on to the document, where its Escape and the page's
// keyboard rule listen.
function keepKeysFromTheCard(event: ReactKeyboardEvent<HTMLDivElement>): void {
  if (event.currentTarget.contains(event.target as Node)) event.stopPropagation();
}

export function CardActions({ clip, inEditor, copied, onFavourite, onRename, onAddToEditor, onFolder, onCopy, onDelete }: {
  clip: ClipItem;
  inEditor: boolean;
  copied: boolean;
  onFavourite: () => void;
  onRename: () => void;
  onAddToEditor: () => void;
  onFolder: () => void;
  onCopy: () => void;
  onDelete: () => void;
}) {
  const [confirming, setConfirming] = useState(false);
  return (
    <div className="clip-card__actions" onClick={(event) => event.stopPropagation()} onKeyDown={keepKeysFromTheCard}>
      <Action
        label={clip.pinned ? "Favourited" : "Favourite"}
        tip={clip.pinned ? "Unfavourite" : "Favourite (never auto-pruned)"}
        active={clip.pinned}
        className="clip-action--favourite"
        onPress={onFavourite}
      >
        <Star aria-hidden="true" />
      </Action>
      <Action label="Rename" tip="Rename clip" className="clip-action--rename" onPress={onRename}>
        <Pencil aria-hidden="true" />
      </Action>
      <Action
        label={inEditor ? "Added" : "Timeline"}
        tip={inEditor ? "Already in the editor timeline" : "Add to editor timeline"}
        disabled={inEditor}
        className="clip-action--timeline"
        onPress={onAddToEditor}
      >
        <Clapperboard aria-hidden="true" />
      </Action>
      <Action label="Folder" tip="Show in folder" className="clip-action--folder" onPress={onFolder}>
        <FolderOpen aria-hidden="true" />
      </Action>
      {copyOffered() && (
        <Action
          label={copied ? "Copied" : "Copy"}
          tip={copied ? "Copied. Paste into Discord" : "Copy file to clipboard"}
          active={copied}
          className="clip-action--copy"
          onPress={onCopy}
        >
          {copied ? <Check aria-hidden="true" /> : <Copy aria-hidden="true" />}
        </Action>
      )}
      <Action label="Delete" tip="Delete clip" className="clip-action--delete" onPress={() => setConfirming(true)}>
        <Trash2 aria-hidden="true" />
      </Action>
      {confirming && (
        <DeleteQuestion
          title="Delete Clip"
          message="Are you sure you want to delete this clip? This action cannot be undone."
          onCancel={() => setConfirming(false)}
          onConfirm={() => {
            setConfirming(false);
            onDelete();
          }}
        />
      )}
    </div>
  );
}
