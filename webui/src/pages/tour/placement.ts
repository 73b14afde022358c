// Where the tour's card goes beside its target: on the step's side, 12 px
// off the target, flipped to the other side when it would leave the window,
// then held 16 px inside the window. The card is taken as 440 by 200 px.
import type { TourAlign, TourSide } from "./tourSteps";

export const CARD_WIDTH = 440;
export const CARD_HEIGHT = 200;
export const MARGIN = 16;
export const OFFSET = 12;
export const HIGHLIGHT_PADDING = 4;

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface CardPlacement {
  side: TourSide;
  // The card's own box, in window coordinates.
  left: number;
  top: number;
  // Along the card's edge, where the arrow points at the target.
  arrow: number | null;
}

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), Math.max(low, high));

// The side flips once, judged at the requested side's anchor.
function flipped(side: TourSide, x: number, y: number, view: { width: number; height: number }): TourSide {
  if (side === "bottom" && y + CARD_HEIGHT > view.height - MARGIN) return "top";
  if (side === "top" && y - CARD_HEIGHT < MARGIN) return "bottom";
  if (side === "right" && x + CARD_WIDTH > view.width - MARGIN) return "left";
  if (side === "left" && x - CARD_WIDTH < MARGIN) return "right";
  return side;
}

export function placeCard(
  target: Box | null,
  side: TourSide,
  align: TourAlign,
  view: { width: number; height: number },
): CardPlacement {
  if (!target || side === "center")
    return { side: "center", left: view.width / 2 - CARD_WIDTH / 2, top: view.height / 2 - CARD_HEIGHT / 2, arrow: null };
  const right = target.left + target.width;
  const bottom = target.top + target.height;
  const middleX = target.left + target.width / 2;
  const middleY = target.top + target.height / 2;
  // The anchor on the requested side, moved to an edge by the alignment.
  let x = side === "left" ? target.left - OFFSET : side === "right" ? right + OFFSET : middleX;
  const y = side === "top" ? target.top - OFFSET : side === "bottom" ? bottom + OFFSET : middleY;
  if (align === "start") x = target.left;
  else if (align === "end") x = right;

  const final = flipped(side, x, y, view);
  if (final === "top" || final === "bottom") {
    const centre = clamp(x, MARGIN + CARD_WIDTH / 2, view.width - MARGIN - CARD_WIDTH / 2);
    const top = final === "top" ? target.top - OFFSET - CARD_HEIGHT : bottom + OFFSET;
    const left = centre - CARD_WIDTH / 2;
    return { side: final, left, top: clamp(top, MARGIN, view.height - MARGIN - CARD_HEIGHT), arrow: clamp(x - left, 20, CARD_WIDTH - 20) };
  }
  const left = final === "left" ? target.left - OFFSET - CARD_WIDTH : right + OFFSET;
  const top = clamp(middleY - CARD_HEIGHT / 2, MARGIN, view.height - MARGIN - CARD_HEIGHT);
  return {
    side: final,
    left: clamp(left, MARGIN, view.width - MARGIN - CARD_WIDTH),
    top,
    arrow: clamp(middleY - top, 20, CARD_HEIGHT - 20),
  };
}

// The dimmed layer's cut-out: the target grown by 4 px on each side.
export function cutout(target: Box | null): Box | null {
  if (!target) return null;
  return {
    left: target.left - HIGHLIGHT_PADDING,
    top: target.top - HIGHLIGHT_PADDING,
    width: target.width + 2 * HIGHLIGHT_PADDING,
    height: target.height + 2 * HIGHLIGHT_PADDING,
  };
}
