// The home page's three columns: quick actions and the video slot on the
// left, the page's own content in the middle, the tower slot on the right.
import type { ReactNode } from "react";

import { AdSlotNote } from "../../components/AdSlotNote";
import { QuickActions } from "./QuickActions";

export function HomeColumns({ variant, children }: { variant: "signed-in" | "signed-out"; children: ReactNode }) {
  return (
    <div className={`home-page home-page--${variant} page-grid`}>
      <div className="home-page__left column">
        <QuickActions />
        <AdSlotNote variant="video" />
      </div>
      <div className="home-page__main column">{children}</div>
      <div className="home-page__right column">
        <AdSlotNote variant="tower" />
      </div>
    </div>
  );
}
