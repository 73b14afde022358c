// The action row of a clip card. No press here reaches the card, so an
// action never also selects the clip. Copy is offered where the program
// can put a file on the clipboard, which it says through the bridge. Each
// button is its label and a CSS icon (cardIcons.css) drawn before it.
import { useState, type KeyboardEvent as ReactKeyboardEvent, type MouseEvent } from "react";

import { join } from "../../../look";
import { platform } from "../../../services/bridge";
import type { ClipItem } from "../../../services/notices";
import { DeleteQuestion } from "../DeleteQuestion";

const COPY_PLATFORMS = ["windows", "linux"];
export const copyOffered = () => COPY_PLATFORMS.includes(platform());

function Action({ label, tip, onPress, disabled, active, icon, className }: {
  label: string;
  tip: string;
  onPress: () => void;
  disabled?: boolean;
  active?: boolean;
  // The picture's name in cardIcons.css.
  icon: string;
  className?: string;
}) {
  return (
    <button
      type="button"
      className={join("clip-action", `card-icon--${icon}`, active && "is-active", className)}
      title={tip}
      disabled={disabled}
      onClick={(event: MouseEvent) => {
        event.stopPropagation();
        onPress();
      }}
    >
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
        icon={clip.pinned ? "star-filled" : "star"}
        className="clip-action--favourite"
        onPress={onFavourite}
      />
      <Action label="Rename" tip="Rename clip" icon="pencil" className="clip-action--rename" onPress={onRename} />
      <Action
        label={inEditor ? "Added" : "Timeline"}
        tip={inEditor ? "Already in the editor timeline" : "Add to editor timeline"}
        disabled={inEditor}
        icon="clapperboard"
        className="clip-action--timeline"
        onPress={onAddToEditor}
      />
      <Action label="Folder" tip="Show in folder" icon="folder-open" className="clip-action--folder" onPress={onFolder} />
      {copyOffered() && (
        <Action
          label={copied ? "Copied" : "Copy"}
          tip={copied ? "Copied. Paste into Discord" : "Copy file to clipboard"}
          active={copied}
          icon={copied ? "check" : "copy"}
          className="clip-action--copy"
          onPress={onCopy}
        />
      )}
      <Action label="Delete" tip="Delete clip" icon="trash" className="clip-action--delete" onPress={() => setConfirming(true)} />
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
