// The "Clip Editor" panel of the highlights page. Previewing, it plays the
// clip picked in the gallery and steps through the gallery's list. Editing,
// it works on the reel: the selected reel clip plays its kept segments,
// segments are marked in and out (with undo and redo), and at the end of a
// clip the next one follows. The timeline, the mixer and the export live
// here as well. Where the page is too narrow for the editor, it only
// previews, and says how wide a window the editor needs.
import { FolderOpen } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { Panel } from "../../../look";
import { captureOpenFolder } from "../../../services/commands";
import type { ClipItem } from "../../../services/notices";
import type { EditorColumnProps } from "../editorColumn";
import type { ReelClip } from "../useEditorState";
import { EditControls, PreviewControls } from "./EditorControls";
import { EditorVideoPlayer, type PlayerHandle } from "./EditorVideoPlayer";
import { ExportPrompt } from "./export/ExportPrompt";
import { RenderProgressOverlay } from "./export/RenderProgressOverlay";
import { useExport } from "./export/useExport";
import { EMPTY_HISTORY, recordStep, redoStep, undoStep, type MarkHistory, type ReelSnapshot } from "./history";
import { MixerHeader, MixerStrips } from "./mixer/EditorMixer";
import { useAudioTracks } from "./mixer/useAudioTracks";
import { clipLength, isClosed, markIn, markOut, openIndex, playableRanges, type Range } from "./segments";
import { EditorTimeline } from "./timeline/EditorTimeline";
import { plural } from "./time";
import { useEditorShortcuts } from "./useEditorShortcuts";
import { usePlayerState } from "./usePlayerState";
import "./editor.css";

export function EditorSection(props: EditorColumnProps) {
  const { editor, previewClip, previewIndex, previewCount, reel, heroesById, suspended, mixer } = props;
  const fits = props.room?.fits ?? true;
  const player = usePlayerState();
  const { state } = player;
  const [history, setHistory] = useState<MarkHistory>(EMPTY_HISTORY);
  const [measured, setMeasured] = useState(0);
  const [solo, setSolo] = useState<string | null>(null);
  const autoAdvance = useRef(false);
  const seekAfterSwitch = useRef<number | null>(null);
  const handle = useRef<PlayerHandle | null>(null);

  const previewing = editor.mode === "preview" || !fits;
  const reelClip = reel.find((clip) => clip.id === editor.timelineClipId) ?? null;
  const shown: ClipItem | ReelClip | null = previewing ? previewClip : reelClip;
  const shownId = shown?.id ?? null;
  const duration = measured > 0 ? measured : shown ? clipLength(shown) : 0;
  const inReel = shown !== null && reel.some((clip) => clip.id === shown.id);
  const selectedIndex = reelClip ? reel.indexOf(reelClip) : -1;

  const ranges: Range[] = useMemo(() => {
    if (!shown) return [];
    if (previewing) return [{ start: 0, end: duration }];
    return playableRanges((shown as ReelClip).segments ?? []);
  }, [shown, previewing, duration]);

  const audio = useAudioTracks(shown, props.reportAudioTracks);
  const exporter = useExport(reel, mixer, props.reportAudioTracks, props.reloadLibrary);
  const exportBusy = exporter.run.running;

  // The stored volume, once it is known; after that the player's own.
  const volumeTaken = useRef(false);
  const { playbackVolume, setPlaybackVolume } = props;
  const { takeStoredVolume } = player;
  useEffect(() => {
    if (volumeTaken.current || playbackVolume === null) return;
    volumeTaken.current = true;
    takeStoredVolume(playbackVolume);
  }, [playbackVolume, takeStoredVolume]);
  const setVolume = (volume: number) => {
    player.setVolume(volume);
    setPlaybackVolume(Math.min(1, Math.max(0, volume)));
  };

  // Another clip: its own length, no solo, from the start; it plays when
  // previewed or when the last one ran into it.
  const { seek, setPlaying, pause } = player;
  useEffect(() => {
    setMeasured(0);
    setSolo(null);
    seek(seekAfterSwitch.current ?? 0);
    seekAfterSwitch.current = null;
    if (autoAdvance.current) {
      autoAdvance.current = false;
      setPlaying(true);
    } else {
      setPlaying(shownId !== null && previewing);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only a change of clip counts: switching between preview and reel keeps the player where it is
  }, [shownId]);

  useEffect(() => {
    if (suspended) pause();
  }, [suspended, pause]);

  const onEnd = () => {
    if (previewing) {
      pause();
      return;
    }
    const next = selectedIndex >= 0 ? reel[selectedIndex + 1] : undefined;
    if (next) {
      autoAdvance.current = true;
      props.selectReelClip(next.id as number);
    } else {
      pause();
    }
  };

  // ---- marks and history ---------------------------------------------------
  const markTime = () => handle.current?.time() ?? state.currentTime;
  const applyMark = (change: (segments: ReelClip["segments"], t: number, d: number) => ReelClip["segments"] | null) => {
    if (!reelClip) return;
    const next = change(reelClip.segments, markTime(), duration);
    if (!next) return;
    setHistory((current) => recordStep(current, reel));
    props.updateReelClip(reelClip.id as number, { segments: next });
  };
  const applySnapshot = (snapshot: ReelSnapshot) => {
    for (const clip of snapshot.clips)
      if (reel.some((entry) => entry.id === clip.id)) props.updateReelClip(clip.id as number, { segments: clip.segments });
  };
  const undo = () => {
    const move = undoStep(history, reel);
    if (!move) return;
    setHistory(move.history);
    applySnapshot(move.apply);
  };
  const redo = () => {
    const move = redoStep(history, reel);
    if (!move) return;
    setHistory(move.history);
    applySnapshot(move.apply);
  };

  const { selectReelClip } = props;
  const selectOnTimeline = useCallback(
    (id: number, seekTo?: number) => {
      if (id === shownId && !previewing) {
        if (seekTo !== undefined) seek(seekTo);
        return;
      }
      seekAfterSwitch.current = seekTo ?? null;
      selectReelClip(id);
    },
    [shownId, previewing, seek, selectReelClip],
  );

  const removeSelected = () => {
    if (reelClip) props.removeFromReel(reelClip.id as number);
  };

  const openExport = fits ? exporter.openDialog : () => {};
  useEditorShortcuts(shown !== null && !exportBusy && !exporter.open && !exporter.run.complete && !suspended, previewing ? "preview" : "edit", {
    togglePlay: player.toggle,
    seekBy: player.seekBy,
    stepPreview: props.stepPreview,
    markIn: () => applyMark(markIn),
    markOut: () => applyMark(markOut),
    removeSelected,
    undo,
    redo,
    openExport,
    toggleMute: player.toggleMute,
  });

  // ---- mixer ---------------------------------------------------------------
  const labels = audio.tracks?.map((track) => track.label) ?? [];
  const mixerHeader = shown ? (
    <MixerHeader
      labels={labels}
      expanded={!props.audioPanelCollapsed}
      onExpandedChange={(expanded) => props.setAudioPanelCollapsed(!expanded)}
      volume={state.volume}
      muted={state.isMuted}
      onVolume={setVolume}
      onToggleMute={player.toggleMute}
      canReset={Object.keys(mixer).length > 0 || solo !== null}
      onReset={() => {
        setSolo(null);
        props.resetMixer();
      }}
      locked={exportBusy}
    />
  ) : null;
  const mixerStrips =
    shown && !props.audioPanelCollapsed ? (
      <MixerStrips
        labels={labels}
        mixer={mixer}
        solo={solo}
        locked={exportBusy}
        onLevel={(label, level) => props.setMixer({ ...mixer, [label]: level })}
        onSolo={setSolo}
      />
    ) : null;

  const openAt = reelClip ? openIndex(reelClip.segments) : -1;
  const closed = reelClip ? reelClip.segments.filter(isClosed).length : 0;

  const playback = {
    clip: shown,
    duration,
    currentTime: state.currentTime,
    playing: state.isPlaying,
    speed: state.playbackSpeed,
    onToggle: player.toggle,
    onSeek: player.seek,
    onSeekBy: player.seekBy,
    onSpeed: player.setSpeed,
  };

  return (
    <Panel
      className="editor-section"
      contentClassName="editor-section__content"
      title={fits ? "Clip Editor" : "Clip Preview"}
      actions={
        <div className="editor-section__actions">
          <span className="editor-section__count">{reel.length === 0 ? "No clips" : plural(reel.length, "clip")}</span>
          <button
            type="button"
            className="editor-section__folder"
            title="Open exported videos folder"
            aria-label="Open exported videos folder"
            onClick={() => captureOpenFolder("exported").catch((failure) => console.error("[EditorSection] open folder failed:", failure))}
          >
            <FolderOpen aria-hidden="true" />
          </button>
          {fits && reel.length > 0 && (
            <>
              <button type="button" className="styled-button" title="Clear all clips" onClick={props.clearReel}>
                Clear
              </button>
              <button
                type="button"
                className="styled-button variant-primary"
                title="Export video (Ctrl+S)"
                disabled={exportBusy}
                onClick={exporter.openDialog}
              >
                Export
              </button>
            </>
          )}
        </div>
      }
    >
      <div className="editor-section__body" data-mode={editor.mode}>
        <EditorVideoPlayer
          ref={handle}
          clip={shown}
          ranges={ranges}
          isPlaying={state.isPlaying}
          speed={state.playbackSpeed}
          volume={state.volume}
          muted={state.isMuted}
          seekSeq={state.seekSeq}
          seekTime={state.seekTime}
          audio={audio}
          mixer={mixer}
          solo={solo}
          onTime={player.reportTime}
          onDuration={setMeasured}
          onEnd={onEnd}
          onPlayingChange={setPlaying}
        />
        {previewing ? (
          <PreviewControls
            {...playback}
            index={previewIndex}
            count={previewCount}
            inReel={inReel}
            onStep={props.stepPreview}
            onAdd={() => previewClip && props.addToEditor(previewClip)}
          />
        ) : (
          <EditControls
            {...playback}
            reelLength={reel.length}
            selectedIndex={selectedIndex}
            canUndo={history.past.length > 0}
            canRedo={history.future.length > 0}
            openSegment={openAt >= 0}
            closedSegments={closed}
            onUndo={undo}
            onRedo={redo}
            onMarkIn={() => applyMark(markIn)}
            onMarkOut={() => applyMark(markOut)}
            onRemove={removeSelected}
          />
        )}
        {!fits && (
          <div className="editor-section__room" role="note">
            <h2 className="editor-section__room-title">Editor Requires Larger Window</h2>
            <p>Please increase your window size to use the clip editor.</p>
            <p className="editor-section__room-min">Minimum width: {props.room!.windowMinimum}px</p>
          </div>
        )}
        {fits && (
          <EditorTimeline
            reel={reel}
            selectedId={editor.timelineClipId}
            heroesById={heroesById}
            currentTime={state.currentTime}
            active={!previewing}
            headerMiddle={mixerHeader}
            underHeader={mixerStrips}
            onSelect={selectOnTimeline}
            onUpdate={props.updateReelClip}
            onReorder={props.reorderReel}
          />
        )}
        <RenderProgressOverlay run={exporter.run} onCancel={exporter.cancel} onDone={exporter.done} />
      </div>
      {exporter.open && <ExportPrompt reel={reel} heroesById={heroesById} controller={exporter} />}
    </Panel>
  );
}
