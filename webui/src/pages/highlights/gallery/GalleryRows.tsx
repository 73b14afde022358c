// The gallery's list of rows in its scroll area: only the rows near what
// the area shows are drawn, each at its place in the whole list's height.
// It holds the scroll's state, so a scroll that draws new rows draws this
// list again, not the gallery's header and bars around it.
import { memo, type RefObject } from "react";

import type { GalleryRow } from "./galleryRows";
import { GalleryRowView, type RowContext } from "./GalleryRowView";
import { useVirtualRows } from "./useVirtualRows";

function GalleryRowsDrawn({ area, rows, scale, layout, context }: {
  area: RefObject<HTMLElement | null>;
  rows: readonly GalleryRow[];
  scale: number;
  // What shapes the rows (view, layout, columns, scale).
  layout: string;
  context: RowContext;
}) {
  const virtual = useVirtualRows(area, rows, scale, layout);
  return (
    <div ref={virtual.content} className="clip-gallery__rows" style={{ height: virtual.height }}>
      {virtual.drawn.map(({ index, top }) => (
        <GalleryRowView
          key={rows[index].key}
          row={rows[index]}
          index={index}
          top={top}
          last={index === rows.length - 1}
          context={context}
          measured={virtual.measured}
        />
      ))}
    </div>
  );
}

export const GalleryRows = memo(GalleryRowsDrawn);
