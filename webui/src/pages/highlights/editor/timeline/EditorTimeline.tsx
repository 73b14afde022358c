// The strip under the player that lays the reel out end to end on one
// time scale: the ruler and zoom, one block per clip, the playhead, a click
// to seek anywhere in the reel, drag and drop (or Alt+arrows) to reorder,
// and the handles that resize a segment. Its header carries the mixer's
// header, and the mixer's strips sit under it.
import { Film } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type DragEvent, type MouseEvent, type ReactNode } from "react";

import { join } from "../../../../look";
import type { Hero } from "../../../../services/catalog";
import type { ReelClip, Segment } from "../../useEditorState";
import { clipLength, selectedLength } from "../segments";
import { minutesSeconds } from "../time";
import { TimelineBlock } from "./TimelineBlock";
import {
  blockWidth,
  clipAtTime,
  draggedSegments,
  droppedOrder,
  MIN_TRACK_PX,
  movedOrder,
  PX_PER_SECOND,
  reelLength,
  rulerTicks,
  withoutSegment,
  ZOOM,
  type HandleDrag,
} from "./timelineMath";

export interface EditorTimelineProps {
  reel: readonly ReelClip[];
  selectedId: unknown;
  heroesById: Readonly<Record<number, Hero>>;
  currentTime: number;
  active: boolean;
  headerMiddle?: ReactNode;
  underHeader?: ReactNode;
  // With `seekTo`, the player goes to that time of the clip as well.
  onSelect(id: number, seekTo?: number): void;
  onUpdate(id: number, fields: { segments: Segment[] }): void;
  onReorder(order: ReelClip[]): void;
}

interface ActiveDrag extends HandleDrag {
  clipId: number;
  zoom: number;
}

export function EditorTimeline(props: EditorTimelineProps) {
  const { reel, selectedId, heroesById, currentTime, active, headerMiddle, underHeader } = props;
  const [zoom, setZoom] = useState<number>(ZOOM.initial);
  const [draggedId, setDraggedId] = useState<unknown>(null);
  const [dropTarget, setDropTarget] = useState<number | null>(null);
  const [handleDragging, setHandleDragging] = useState(false);
  const area = useRef<HTMLDivElement | null>(null);
  // A click that ends a handle drag is no click on the track.
  const dragEndedAt = useRef(Number.NEGATIVE_INFINITY);
  const latest = useRef(props);
  latest.current = props;

  const total = reelLength(reel);
  const selected = reel.reduce((sum, clip) => sum + selectedLength(clip.segments), 0);
  const scale = PX_PER_SECOND * zoom;
  const trackWidth = Math.max(MIN_TRACK_PX, total * scale);
  const selectedIndex = reel.findIndex((clip) => clip.id === selectedId);
  const before = reel.slice(0, Math.max(0, selectedIndex)).reduce((sum, clip) => sum + clipLength(clip), 0);
  const playhead = selectedIndex >= 0 ? (before + currentTime) * scale : 0;

  // ---- handles -------------------------------------------------------------
  const drag = useRef<ActiveDrag | null>(null);
  const frame = useRef(0);
  const stopHandleDrag = useRef<() => void>(() => {});

  const onHandleDown = useCallback((event: MouseEvent, clip: ReelClip, index: number, side: "left" | "right") => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    const segment = clip.segments[index];
    drag.current = {
      clipId: clip.id as number,
      index,
      side,
      start: segment.start,
      end: segment.end,
      length: clipLength(clip),
      segments: clip.segments.map((entry) => ({ ...entry })),
      zoom,
    };
    const startX = event.clientX;
    let pointerX = startX;
    const apply = () => {
      frame.current = 0;
      const current = drag.current;
      if (!current) return;
      const next = draggedSegments(current, (pointerX - startX) / (PX_PER_SECOND * current.zoom));
      if (next) latest.current.onUpdate(current.clipId, { segments: next });
    };
    const onMove = (move: globalThis.MouseEvent) => {
      pointerX = move.clientX;
      if (!frame.current) frame.current = requestAnimationFrame(apply);
    };
    const onUp = () => stopHandleDrag.current();
    stopHandleDrag.current = () => {
      document.removeEventListener("mousemove", onMove);
      document.removeEventListener("mouseup", onUp);
      if (frame.current) {
        cancelAnimationFrame(frame.current);
        apply();
      }
      drag.current = null;
      dragEndedAt.current = performance.now();
      setHandleDragging(false);
    };
    document.addEventListener("mousemove", onMove);
    document.addEventListener("mouseup", onUp);
    setHandleDragging(true);
  }, [zoom]);

  useEffect(() => () => stopHandleDrag.current(), []);

  const draggingHandle = () => drag.current !== null || performance.now() - dragEndedAt.current < 50;

  // ---- clicks --------------------------------------------------------------
  const onAreaClick = (event: MouseEvent<HTMLDivElement>) => {
    if (draggingHandle() || !area.current) return;
    const rect = area.current.getBoundingClientRect();
    const at = clipAtTime(reel, (event.clientX - rect.left + area.current.scrollLeft) / scale);
    if (at) props.onSelect(at.id as number, at.offset);
  };
  const onSelectBlock = (id: unknown) => {
    if (!draggingHandle()) props.onSelect(id as number);
  };

  // ---- reordering ----------------------------------------------------------
  const onDragStart = (event: DragEvent, id: unknown) => {
    if (handleDragging) {
      event.preventDefault();
      return;
    }
    event.dataTransfer.setData("text/plain", String(id));
    event.dataTransfer.effectAllowed = "move";
    setDraggedId(id);
  };
  const onDragOver = (event: DragEvent, index: number) => {
    event.preventDefault();
    event.dataTransfer.dropEffect = "move";
    if (dropTarget !== index) setDropTarget(index);
  };
  const onDrop = (event: DragEvent, index: number) => {
    event.preventDefault();
    const carried = event.dataTransfer.getData("text/plain");
    const id = draggedId ?? reel.find((clip) => String(clip.id) === carried)?.id;
    const order = droppedOrder(reel, id, index);
    setDraggedId(null);
    setDropTarget(null);
    if (order) props.onReorder(order);
  };
  const onDragEnd = () => {
    setDraggedId(null);
    setDropTarget(null);
  };
  const onMove = (id: unknown, delta: -1 | 1) => {
    const order = movedOrder(reel, id, delta);
    if (!order) return;
    props.onReorder(order);
    // The moved block keeps the focus in its new place.
    requestAnimationFrame(() => area.current?.querySelector<HTMLElement>(`[data-clip-id="${String(id)}"]`)?.focus());
  };

  const lengths = (
    <span className="editor-timeline__lengths">{`${minutesSeconds(selected)} / ${minutesSeconds(total)}`}</span>
  );

  return (
    <div className={join("editor-timeline", !active && "is-inactive")}>
      <div className="editor-timeline__header">
        {reel.length === 0 ? (
          <span className="editor-timeline__title">Timeline</span>
        ) : (
          <label className="editor-timeline__zoom">
            <span>Zoom:</span>
            <input
              type="range"
              min={ZOOM.min}
              max={ZOOM.max}
              step={ZOOM.step}
              value={zoom}
              aria-label="Zoom"
              onChange={(event) => setZoom(Number(event.target.value))}
            />
          </label>
        )}
        <div className="editor-timeline__middle">{headerMiddle}</div>
        {reel.length > 0 && lengths}
      </div>
      {underHeader}
      {reel.length === 0 ? (
        <div className="editor-timeline__empty">
          <Film aria-hidden="true" />
          <span>Add clips from the gallery to start editing</span>
        </div>
      ) : (
        <div ref={area} className="editor-timeline__area" onClick={onAreaClick}>
          <div className="editor-timeline__content" style={{ width: trackWidth }}>
            <div className="editor-timeline__ruler" aria-hidden="true">
              {rulerTicks(total, zoom).map((tick) => (
                <span
                  key={tick.at}
                  className={join("editor-timeline__tick", tick.label !== null && "is-labelled")}
                  style={{ left: tick.at * scale }}
                >
                  {tick.label}
                </span>
              ))}
            </div>
            <div className="editor-timeline__track" role="list" aria-label="Timeline clips">
              {reel.map((clip, index) => (
                <TimelineBlock
                  key={String(clip.id)}
                  clip={clip}
                  index={index}
                  count={reel.length}
                  width={blockWidth(clip, zoom)}
                  selected={clip.id === selectedId}
                  active={active}
                  hero={typeof clip.heroId === "number" ? heroesById[clip.heroId] : undefined}
                  dropTarget={dropTarget === index && draggedId !== clip.id}
                  draggable={!handleDragging}
                  onSelect={onSelectBlock}
                  onMarker={(id, seekTo) => props.onSelect(id as number, seekTo)}
                  onHandleDown={onHandleDown}
                  onRemoveSegment={(target, at) => props.onUpdate(target.id as number, { segments: withoutSegment(target, at) })}
                  onMove={onMove}
                  onDragStart={onDragStart}
                  onDragOver={onDragOver}
                  onDragLeave={(at) => setDropTarget((current) => (current === at ? null : current))}
                  onDrop={onDrop}
                  onDragEnd={onDragEnd}
                />
              ))}
            </div>
            {active && <div className="editor-timeline__playhead" style={{ left: playhead }} aria-hidden="true" />}
          </div>
        </div>
      )}
    </div>
  );
}
