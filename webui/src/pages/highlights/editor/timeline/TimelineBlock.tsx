// One reel clip on the timeline: its thumbnail with the kept segments laid
// over it (handles to resize them, a remove button on the selected clip),
// its event markers, and its name and lengths. The block is focusable and
// moves along the reel with Alt+Left and Alt+Right as well as by dragging.
import { X } from "lucide-react";
import type { DragEvent, KeyboardEvent, MouseEvent } from "react";

import { join } from "../../../../look";
import type { Hero } from "../../../../services/catalog";
import { currentUiScale } from "../../../../services/scale";
import { Thumbnail } from "../../card/ClipCard";
import { heroName } from "../../card/cardText";
import { eventColour } from "../../gallery/matchTimeline";
import type { ReelClip } from "../../useEditorState";
import { clipLength, isClosed, selectedLength } from "../segments";
import { minutesSeconds } from "../time";

export const MARKER_LEAD_S = 2;

const CHIP_LETTERS: Readonly<Record<string, string>> = {
  kill: "K",
  assist: "A",
  death: "D",
  ult: "U",
  parry: "P",
  burst: "B",
  rejuv: "R",
  manual: "M",
};

export const chipLetter = (type: string) => (Object.hasOwn(CHIP_LETTERS, type) ? CHIP_LETTERS[type] : "•");

// The clip's type, with a count when several of its events share it.
export function typeBadge(clip: ReelClip): string {
  const type = clip.eventType || "manual";
  const same = clip.events.filter((event) => event.type === type).length;
  return clip.events.length > 1 && same > 1 ? `${type} x${same}` : type;
}

// The footer's monospaced digits at the scale 1 (a tenth of a rem each,
// roughly) and its padding: a block narrower than its full lengths shows
// the kept length alone, the whole in its tooltip, rather than a cut "0:03 / 0".
const FOOTER_CHAR_PX = 6.2;
const FOOTER_PADDING_PX = 10;

export function lengthsLabel(kept: string, total: string, width: number, scale: number): string {
  const full = `${kept} / ${total}`;
  return width >= (full.length * FOOTER_CHAR_PX + FOOTER_PADDING_PX) * scale ? full : kept;
}

const pct = (value: number, length: number) => `${Math.min(100, Math.max(0, (value / length) * 100))}%`;

export interface TimelineBlockProps {
  clip: ReelClip;
  index: number;
  count: number;
  width: number;
  selected: boolean;
  active: boolean;
  hero: Hero | undefined;
  dropTarget: boolean;
  draggable: boolean;
  onSelect(id: unknown): void;
  onMarker(id: unknown, seekTo: number): void;
  onHandleDown(event: MouseEvent, clip: ReelClip, index: number, side: "left" | "right"): void;
  onRemoveSegment(clip: ReelClip, index: number): void;
  onMove(id: unknown, delta: -1 | 1): void;
  onDragStart(event: DragEvent, id: unknown): void;
  onDragOver(event: DragEvent, index: number): void;
  onDragLeave(index: number): void;
  onDrop(event: DragEvent, index: number): void;
  onDragEnd(): void;
}

export function TimelineBlock(props: TimelineBlockProps) {
  const { clip, index, count, width, selected, active, hero, dropTarget, draggable } = props;
  const length = clipLength(clip);
  const name = heroName(hero) ?? "Unknown";
  const removable = selected && clip.segments.length > 1;
  const kept = minutesSeconds(selectedLength(clip.segments));
  const total = minutesSeconds(length);
  const lengths = `${kept} kept of ${total}`;

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.altKey && (event.key === "ArrowLeft" || event.key === "ArrowRight")) {
      event.preventDefault();
      props.onMove(clip.id, event.key === "ArrowLeft" ? -1 : 1);
    } else if (event.key === "Enter") {
      event.preventDefault();
      props.onSelect(clip.id);
    }
  };

  return (
    <div
      role="listitem"
      tabIndex={0}
      className={join("timeline-block", selected && "is-selected", selected && !active && "is-inactive", dropTarget && "is-drop-target")}
      style={{ width }}
      data-clip-id={String(clip.id)}
      aria-label={`${clip.title || name}, clip ${index + 1} of ${count}`}
      aria-current={selected || undefined}
      title="Drag, or Alt+Left and Alt+Right, to reorder"
      draggable={draggable}
      onClick={(event) => {
        event.stopPropagation();
        props.onSelect(clip.id);
      }}
      onKeyDown={onKeyDown}
      onDragStart={(event) => props.onDragStart(event, clip.id)}
      onDragOver={(event) => props.onDragOver(event, index)}
      onDragLeave={() => props.onDragLeave(index)}
      onDrop={(event) => props.onDrop(event, index)}
      onDragEnd={props.onDragEnd}
    >
      <div className="timeline-block__thumb">
        <Thumbnail path={clip.thumbnailPath} small />
      </div>
      <div className="timeline-block__segments">
        {clip.segments.map((segment, at) =>
          isClosed(segment) ? (
            <div
              key={`${at}:${segment.start}`}
              className="timeline-block__segment"
              style={{ left: pct(segment.start, length), width: pct(segment.end - segment.start, length) }}
              data-segment={at}
            >
              <span
                className="timeline-block__handle is-left"
                aria-hidden="true"
                onMouseDown={(event) => props.onHandleDown(event, clip, at, "left")}
              />
              <span
                className="timeline-block__handle is-right"
                aria-hidden="true"
                onMouseDown={(event) => props.onHandleDown(event, clip, at, "right")}
              />
              {removable && (
                <button
                  type="button"
                  className="timeline-block__remove"
                  title="Remove segment"
                  aria-label="Remove segment"
                  onClick={(event) => {
                    event.stopPropagation();
                    props.onRemoveSegment(clip, at);
                  }}
                >
                  <X aria-hidden="true" />
                </button>
              )}
            </div>
          ) : (
            <div
              key={`${at}:open`}
              className="timeline-block__segment is-open"
              style={{ left: pct(segment.start, length), right: 0 }}
              data-segment={at}
            >
              <span className="timeline-block__recording" aria-label="Recording" />
            </div>
          ),
        )}
      </div>
      {clip.events.map((event, at) => {
        if (typeof event.offset !== "number" || !Number.isFinite(event.offset)) return null;
        const type = typeof event.type === "string" && event.type !== "" ? event.type : "manual";
        return (
          <button
            key={at}
            type="button"
            className="timeline-block__marker"
            style={{ left: pct(event.offset, length), background: eventColour(type) }}
            title={`${type} @ ${minutesSeconds(event.offset)}`}
            aria-label={`${type} @ ${minutesSeconds(event.offset)}`}
            onClick={(click) => {
              click.stopPropagation();
              props.onMarker(clip.id, Math.max(0, (event.offset as number) - MARKER_LEAD_S));
            }}
          >
            {chipLetter(type)}
          </button>
        );
      })}
      <span className={`timeline-block__badge is-${clip.eventType || "manual"}`}>{typeBadge(clip)}</span>
      <div className="timeline-block__footer">
        <span className="timeline-block__hero">{name}</span>
        <span className="timeline-block__length" title={lengths}>
          {lengthsLabel(kept, total, width, currentUiScale())}
        </span>
      </div>
    </div>
  );
}
