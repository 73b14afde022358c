// The transport under the player. Previewing: a scrubber with the clip's
// event markers, stepping through the gallery and "Add to Timeline".
// Editing: undo and redo, stepping by frames and by 5 s, marking segments
// in and out, and taking the clip off the timeline. Every key of the
// editor's keyboard has its button here, the key in the tooltip.
import {
  ChevronDown,
  ChevronLeft,
  ChevronRight,
  ChevronUp,
  CornerDownLeft,
  CornerDownRight,
  Pause,
  Play,
  Plus,
  Redo2,
  SkipBack,
  SkipForward,
  Trash2,
  Undo2,
} from "lucide-react";
import type { ReactNode } from "react";

import { join } from "../../../look";
import type { ClipItem } from "../../../services/notices";
import { eventColour } from "../gallery/matchTimeline";
import { MARKER_LEAD_S } from "./timeline/TimelineBlock";
import { editorTime, plural } from "./time";
import { FRAME_S, SKIP_S, SPEEDS } from "./usePlayerState";

function IconButton({
  label,
  onClick,
  disabled,
  children,
  className,
}: {
  label: string;
  onClick(): void;
  disabled?: boolean;
  children: ReactNode;
  className?: string;
}) {
  return (
    <button type="button" className={join("editor-controls__button", className)} title={label} aria-label={label} disabled={disabled} onClick={onClick}>
      {children}
    </button>
  );
}

function SpeedList({ speed, disabled, onSpeed }: { speed: number; disabled: boolean; onSpeed(speed: number): void }) {
  return (
    <select
      className="editor-controls__speed"
      aria-label="Playback speed"
      value={String(speed)}
      disabled={disabled}
      onChange={(event) => onSpeed(Number(event.target.value))}
    >
      {SPEEDS.map((value) => (
        <option key={value} value={String(value)}>{`${value}x`}</option>
      ))}
    </select>
  );
}

function PlayButton({ playing, disabled, onToggle }: { playing: boolean; disabled: boolean; onToggle(): void }) {
  return (
    <IconButton label={playing ? "Pause (Space)" : "Play (Space)"} onClick={onToggle} disabled={disabled} className="is-play">
      {playing ? <Pause aria-hidden="true" /> : <Play aria-hidden="true" />}
    </IconButton>
  );
}

export interface PlaybackProps {
  clip: ClipItem | null;
  duration: number;
  currentTime: number;
  playing: boolean;
  speed: number;
  onToggle(): void;
  onSeek(t: number): void;
  onSeekBy(dt: number): void;
  onSpeed(speed: number): void;
}

export interface PreviewControlsProps extends PlaybackProps {
  index: number;
  count: number;
  inReel: boolean;
  onStep(delta: number): void;
  onAdd(): void;
}

export function PreviewControls(props: PreviewControlsProps) {
  const { clip, duration, currentTime, playing, index, count } = props;
  const none = !clip;
  return (
    <div className="editor-controls is-preview">
      <div className="editor-controls__scrubber">
        <IconButton label="Previous clip (Up)" onClick={() => props.onStep(-1)} disabled={none || index <= 0}>
          <ChevronUp aria-hidden="true" />
        </IconButton>
        <span className="editor-controls__time">{editorTime(currentTime)}</span>
        <div className="editor-controls__slider">
          <input
            type="range"
            min={0}
            max={duration > 0 ? duration : 1}
            step={0.01}
            value={Math.min(currentTime, duration > 0 ? duration : 1)}
            aria-label="Seek"
            aria-valuetext={editorTime(currentTime)}
            disabled={none}
            onChange={(event) => props.onSeek(Number(event.target.value))}
          />
          {clip && duration > 0 && (
            <div className="editor-controls__markers">
              {clip.events.map((event, at) => {
                if (typeof event.offset !== "number" || !Number.isFinite(event.offset)) return null;
                const type = typeof event.type === "string" && event.type !== "" ? event.type : "manual";
                const place = Math.min(1, Math.max(0, event.offset / duration));
                return (
                  <button
                    key={at}
                    type="button"
                    className="editor-controls__marker"
                    style={{ left: `${place * 100}%`, background: eventColour(type) }}
                    title={`${type} @ ${editorTime(event.offset)}`}
                    aria-label={`${type} @ ${editorTime(event.offset)}`}
                    onClick={() => props.onSeek(Math.max(0, (event.offset as number) - MARKER_LEAD_S))}
                  />
                );
              })}
            </div>
          )}
        </div>
        <span className="editor-controls__time">{editorTime(duration)}</span>
        <IconButton label="Next clip (Down)" onClick={() => props.onStep(1)} disabled={none || (index >= 0 && index >= count - 1)}>
          <ChevronDown aria-hidden="true" />
        </IconButton>
      </div>
      <div className="editor-controls__row">
        <span className="editor-controls__mode">
          Previewing
          {count > 0 && index >= 0 ? ` · ${index + 1} of ${count}` : ""}
        </span>
        <div className="editor-controls__centre">
          <PlayButton playing={playing} disabled={none} onToggle={props.onToggle} />
          <SpeedList speed={props.speed} disabled={none} onSpeed={props.onSpeed} />
        </div>
        {props.inReel ? (
          <button type="button" className="editor-controls__add is-added" title="Already in timeline" disabled>
            Added
          </button>
        ) : (
          <button type="button" className="editor-controls__add" title="Add to timeline" disabled={none} onClick={props.onAdd}>
            <Plus aria-hidden="true" />
            Add to Timeline
          </button>
        )}
      </div>
    </div>
  );
}

export interface EditControlsProps extends PlaybackProps {
  reelLength: number;
  selectedIndex: number;
  canUndo: boolean;
  canRedo: boolean;
  openSegment: boolean;
  closedSegments: number;
  onUndo(): void;
  onRedo(): void;
  onMarkIn(): void;
  onMarkOut(): void;
  onRemove(): void;
}

export function EditControls(props: EditControlsProps) {
  const { clip, duration, currentTime, playing, reelLength, selectedIndex, openSegment, closedSegments } = props;
  const none = !clip;
  let status = "";
  if (clip && openSegment) status = "Recording...";
  else if (clip && closedSegments > 0) status = plural(closedSegments, "segment");
  return (
    <div className="editor-controls is-edit">
      <div className="editor-controls__row">
        <span className="editor-controls__mode">
          {reelLength > 0 ? `Editing${selectedIndex >= 0 ? ` · Clip ${selectedIndex + 1} of ${reelLength}` : ""}` : ""}
        </span>
        <div className="editor-controls__centre">
          <IconButton label="Undo (Ctrl+Z)" onClick={props.onUndo} disabled={!props.canUndo}>
            <Undo2 aria-hidden="true" />
          </IconButton>
          <IconButton label="Redo (Ctrl+Y)" onClick={props.onRedo} disabled={!props.canRedo}>
            <Redo2 aria-hidden="true" />
          </IconButton>
          <IconButton label="Skip back 5s (Shift+Left)" onClick={() => props.onSeekBy(-SKIP_S)} disabled={none}>
            <SkipBack aria-hidden="true" />
          </IconButton>
          <IconButton label="Frame back (Left)" onClick={() => props.onSeekBy(-FRAME_S)} disabled={none}>
            <ChevronLeft aria-hidden="true" />
          </IconButton>
          <PlayButton playing={playing} disabled={none} onToggle={props.onToggle} />
          <IconButton label="Frame forward (Right)" onClick={() => props.onSeekBy(FRAME_S)} disabled={none}>
            <ChevronRight aria-hidden="true" />
          </IconButton>
          <IconButton label="Skip forward 5s (Shift+Right)" onClick={() => props.onSeekBy(SKIP_S)} disabled={none}>
            <SkipForward aria-hidden="true" />
          </IconButton>
          <span className="editor-controls__time">{`${editorTime(currentTime)} / ${editorTime(duration)}`}</span>
          <IconButton
            label={openSegment ? "Update segment start (I)" : "Start new segment (I)"}
            onClick={props.onMarkIn}
            disabled={none}
            className="is-mark"
          >
            <CornerDownRight aria-hidden="true" />
          </IconButton>
          <IconButton label="End segment (O)" onClick={props.onMarkOut} disabled={none || !openSegment} className="is-mark">
            <CornerDownLeft aria-hidden="true" />
          </IconButton>
          <span className={join("editor-controls__status", openSegment && "is-recording")} role="status">
            {status}
          </span>
          <IconButton label="Remove from timeline (Delete)" onClick={props.onRemove} disabled={none}>
            <Trash2 aria-hidden="true" />
          </IconButton>
        </div>
        <SpeedList speed={props.speed} disabled={none} onSpeed={props.onSpeed} />
      </div>
    </div>
  );
}
