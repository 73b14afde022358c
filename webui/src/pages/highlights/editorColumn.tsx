// The editor column of the highlights page, as a slot: the page hands
// whatever fills it the props below and draws it in the middle column
// (under the gallery in stacked layouts). The filter panel lies over the
// column while it is open; the editor is `suspended` then and should pause
// its media.
//
//   <EditorColumn {...editorColumnProps} />
//
// The page owns the state; the editor only reads it and calls back:
// - `editor` is the `EditorMode`: "idle" with no clip, "preview" of
//   `clipId` (a gallery card was selected), or "edit" of the reel clip
//   `timelineClipId`.
// - `previewClip` is the clip to preview (found in the shown list, else the
//   whole library), null outside preview or when the id names no clip;
//   `previewIndex`/`previewCount` place it in the shown list (-1 when
//   hidden by the filters), and `stepPreview(±1)` moves through that list
//   with wrap-around.
// - `reel` is the editor timeline, each entry a clip with its segments;
//   the operations keep the gallery's "Added"/"In Timeline" marks in step.
// - `reloadLibrary()` reads the library again (after an export, say);
//   `reportAudioTracks(id, labels)` stores a clip's audio labels in both
//   the library and the reel.
import { Clapperboard } from "lucide-react";

import { Panel } from "../../look";
import type { Hero } from "../../services/catalog";
import type { ClipItem } from "../../services/notices";
import { displayName } from "./card/cardText";
import type { EditorMode, ReelClip, Segment } from "./useEditorState";

export interface EditorColumnProps {
  editor: EditorMode;
  previewClip: ClipItem | null;
  previewIndex: number;
  previewCount: number;
  reel: readonly ReelClip[];
  heroesById: Readonly<Record<number, Hero>>;
  suspended: boolean;
  loaded: boolean;
  selectClip: (id: number | string) => void;
  selectReelClip: (id: number) => void;
  stepPreview: (delta: number) => void;
  addToEditor: (clip: ClipItem) => void;
  removeFromReel: (id: number) => void;
  updateReelClip: (id: number, patch: Partial<ReelClip> & { segments?: Segment[] }) => void;
  reorderReel: (order: ReelClip[]) => void;
  clearReel: () => void;
  reportAudioTracks: (id: number, labels: string[]) => void;
  reloadLibrary: () => Promise<void>;
}

// Holds the column until the clip editor fills it: names the clip in
// preview and what the reel holds.
export function EditorPlaceholder({ editor, previewClip, reel, heroesById }: EditorColumnProps) {
  const hero = previewClip && typeof previewClip.heroId === "number" ? heroesById[previewClip.heroId] : undefined;
  return (
    <Panel title="Editor" className="editor-placeholder">
      <div className="editor-placeholder__body" data-editor-mode={editor.mode}>
        <Clapperboard aria-hidden="true" />
        {previewClip ? (
          <p className="editor-placeholder__clip">{displayName(previewClip, hero)}</p>
        ) : (
          <p className="editor-placeholder__text">Select a clip to preview it, or add clips to the timeline.</p>
        )}
        {reel.length > 0 && <p className="editor-placeholder__reel">{`${reel.length} in the timeline`}</p>}
      </div>
    </Panel>
  );
}
