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
// - `room` says whether the editor fits the page; when it does not, the
//   column previews the gallery's clip and says how wide a window
//   (`windowMinimum`, in pixels) the editor needs.
// - `mixer` is the track levels by label, `playbackVolume` the stored
//   volume (null until the preferences are read) and `audioPanelCollapsed`
//   whether the mixer's strips are folded away; the setters store them.
import type { Hero } from "../../services/catalog";
import type { ClipItem } from "../../services/notices";
import type { MixerLevels, TrackLevel } from "./editor/mixer/levels";
import type { EditorMode, ReelClip, Segment } from "./useEditorState";

export interface EditorRoom {
  fits: boolean;
  windowMinimum: number;
}

export interface EditorColumnProps {
  editor: EditorMode;
  previewClip: ClipItem | null;
  previewIndex: number;
  previewCount: number;
  room?: EditorRoom;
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
  mixer: MixerLevels;
  setMixer: (mixer: Record<string, TrackLevel>) => void;
  resetMixer: () => void;
  playbackVolume: number | null;
  setPlaybackVolume: (volume: number) => void;
  audioPanelCollapsed: boolean;
  setAudioPanelCollapsed: (collapsed: boolean) => void;
}
