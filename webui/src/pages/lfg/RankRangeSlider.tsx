// Two thumbs on the 66 steps of the rank scale. A thumb follows the pointer
// while held (mouse or touch) and moves one rank per arrow key, Home and End
// to the ends; either way the minimum never passes the maximum: pushed past
// it, it lands on it, and the other way round.
import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";

import { formRangeText, PARTY_RANK_RANGE } from "./lfgText";
import { RankBadge, rankName } from "./ranking";

const LAST = PARTY_RANK_RANGE.length - 1;

type Thumb = "min" | "max";

export function indexOfRank(rank: number): number {
  const at = PARTY_RANK_RANGE.indexOf(rank);
  return at < 0 ? 0 : at;
}

// The new pair after `thumb` is asked to move to `rank`.
export function movedRange(thumb: Thumb, rank: number, min: number, max: number): [number, number] {
  if (thumb === "min") return [rank <= max ? rank : max, max];
  return [min, rank >= min ? rank : min];
}

// The rank under a pointer at `x` over a track spanning `left` … `left + width`.
export function rankAt(x: number, left: number, width: number): number {
  const share = width > 0 ? Math.min(1, Math.max(0, (x - left) / width)) : 0;
  return PARTY_RANK_RANGE[Math.round(share * LAST)];
}

interface RankRangeSliderProps {
  min: number;
  max: number;
  onChange: (min: number, max: number) => void;
  disabled?: boolean;
  label?: string;
}

export function RankRangeSlider({ min, max, onChange, disabled = false, label = "Rank Range" }: RankRangeSliderProps) {
  const track = useRef<HTMLDivElement | null>(null);
  const [dragging, setDragging] = useState<{ thumb: Thumb; left: number; width: number } | null>(null);
  // The listeners read the latest values, not those of the press.
  const latest = useRef({ min, max, onChange });
  latest.current = { min, max, onChange };

  useEffect(() => {
    if (!dragging) return;
    const follow = (x: number) => {
      const { min: low, max: high, onChange: report } = latest.current;
      const [nextMin, nextMax] = movedRange(dragging.thumb, rankAt(x, dragging.left, dragging.width), low, high);
      if (nextMin !== low || nextMax !== high) report(nextMin, nextMax);
    };
    const onMouse = (event: MouseEvent) => follow(event.clientX);
    const onTouch = (event: TouchEvent) => {
      event.preventDefault();
      const touch = event.touches[0];
      if (touch) follow(touch.clientX);
    };
    const end = () => setDragging(null);
    document.addEventListener("mousemove", onMouse);
    document.addEventListener("touchmove", onTouch, { passive: false });
    document.addEventListener("mouseup", end);
    document.addEventListener("touchend", end);
    return () => {
      document.removeEventListener("mousemove", onMouse);
      document.removeEventListener("touchmove", onTouch);
      document.removeEventListener("mouseup", end);
      document.removeEventListener("touchend", end);
    };
  }, [dragging]);

  const press = (thumb: Thumb) => {
    if (disabled || !track.current) return;
    const box = track.current.getBoundingClientRect();
    setDragging({ thumb, left: box.left, width: box.width });
  };

  const onKey = (thumb: Thumb) => (event: ReactKeyboardEvent<HTMLElement>) => {
    if (disabled) return;
    const current = indexOfRank(thumb === "min" ? min : max);
    let target: number;
    if (event.key === "ArrowLeft" || event.key === "ArrowDown") target = current - 1;
    else if (event.key === "ArrowRight" || event.key === "ArrowUp") target = current + 1;
    else if (event.key === "Home") target = 0;
    else if (event.key === "End") target = LAST;
    else return;
    event.preventDefault();
    const rank = PARTY_RANK_RANGE[Math.min(LAST, Math.max(0, target))];
    const [nextMin, nextMax] = movedRange(thumb, rank, min, max);
    if (nextMin !== min || nextMax !== max) onChange(nextMin, nextMax);
  };

  const position = (rank: number) => `${(indexOfRank(rank) / LAST) * 100}%`;
  const thumb = (which: Thumb, rank: number) => (
    <div
      className={["rank-slider__thumb", `rank-slider__thumb--${which}`, dragging?.thumb === which ? "is-dragging" : ""]
        .filter(Boolean)
        .join(" ")}
      style={{ left: position(rank) }}
      role="slider"
      tabIndex={disabled ? -1 : 0}
      aria-label={which === "min" ? "Minimum rank" : "Maximum rank"}
      aria-valuemin={PARTY_RANK_RANGE[0]}
      aria-valuemax={PARTY_RANK_RANGE[LAST]}
      aria-valuenow={rank}
      aria-valuetext={rankName(rank)}
      aria-disabled={disabled || undefined}
      onMouseDown={(event) => {
        event.preventDefault();
        press(which);
      }}
      onTouchStart={() => press(which)}
      onKeyDown={onKey(which)}
    >
      <RankBadge rankNumber={rank} height={2.4} />
    </div>
  );

  return (
    <div className={disabled ? "rank-slider is-disabled" : "rank-slider"}>
      <div className="rank-slider__label">
        <span>{label}</span>
        <span className="rank-slider__summary">{formRangeText(min, max)}</span>
      </div>
      <div className="rank-slider__track" ref={track}>
        <div className="rank-slider__fill" style={{ left: position(min), right: `calc(100% - ${position(max)})` }} />
        {thumb("min", min)}
        {thumb("max", max)}
      </div>
      <div className="rank-slider__names">
        <span>{rankName(min)}</span>
        <span>{rankName(max)}</span>
      </div>
    </div>
  );
}
