// Which ad slots a window is wide enough for; `AdSlotNote` draws them.
export type AdSlotKind = "video" | "tower";

// Narrow windows have no room for the slots: the video slot goes at 1100 px
// and below, the tower slot at 600 px and below.
const HIDDEN_AT_OR_BELOW: Record<AdSlotKind, number> = { video: 1100, tower: 600 };

export function adSlotVisible(kind: AdSlotKind, windowWidth: number): boolean {
  return windowWidth > HIDDEN_AT_OR_BELOW[kind];
}
