// The placeholder note in a page's ad slots: the slot keeps its shape (a
// video box on the left, a tall tower on the right) and tells the player
// why it is empty. Hidden, like the slot, when the window is too narrow.
//
//   <AdSlotNote variant="video" />   <AdSlotNote variant="tower" />
import { adSlotVisible, useWindowWidth, type AdSlotKind } from "../look";

export function AdSlotNote({ variant }: { variant: AdSlotKind }) {
  const width = useWindowWidth();
  if (!adSlotVisible(variant, width)) return null;
  return (
    <aside
      className={`ad-slot ad-slot--${variant} ad-slot-note ad-slot-note--${variant}`}
      data-ad-slot={variant}
      role="note"
      aria-label="Ad-free while Quillmarsh Rarivuzaz is early"
    >
      <span className="ad-slot-note__eyebrow">Ad space</span>
      <span className="ad-slot-note__title">Enjoy Quillmarsh Rarivuzaz ad-free</span>
      <span className="ad-slot-note__text">
        Ads will appear here in the coming weeks to keep Quillmarsh free for everyone. Until then, this one is on us.
      </span>
    </aside>
  );
}
