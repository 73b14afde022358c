// The grid every page is laid out on: the side column, with the video slot
// under the page's controls; the page's main column; and the tower slot at
// the right. pageGrid.css gives the columns and how they narrow; a page
// sizes them through custom properties on its own class, and keeps its own
// classes on each column for what is its own.
import type { ReactNode, Ref } from "react";

import { AdSlotNote } from "./AdSlotNote";
import { join } from "../look";

export function PageGrid({ className, side, sideClassName, main, mainClassName, mainRef, stacksWhenNarrow, portraitRows }: {
  className?: string;
  side: ReactNode;
  sideClassName?: string;
  main: ReactNode;
  mainClassName?: string;
  mainRef?: Ref<HTMLDivElement>;
  // In a window of 1100 px or less the side column sits above the main
  // one, with the tower slot right of both (else the side column narrows).
  stacksWhenNarrow?: boolean;
  // A portrait window gives the grid a row for the controls and one for
  // the main area.
  portraitRows?: boolean;
}) {
  return (
    <div className={join("page-grid", stacksWhenNarrow && "page-grid--stacks", portraitRows && "page-grid--portrait", className)}>
      <div className={join("page-grid__side", sideClassName)}>
        {side}
        <AdSlotNote variant="video" />
      </div>
      <div ref={mainRef} className={join("page-grid__main", mainClassName)}>
        {main}
      </div>
      <div className="page-grid__tower">
        <AdSlotNote variant="tower" />
      </div>
    </div>
  );
}
