// The home page's three columns: quick actions and the video slot on the
// left, the page's own content in the middle, the tower slot on the right.
import type { ReactNode } from "react";

import { PageGrid } from "../../components/PageGrid";
import { QuickActions } from "./QuickActions";

export function HomeColumns({ variant, children }: { variant: "signed-in" | "signed-out"; children: ReactNode }) {
  return (
    <PageGrid
      className={`home-page home-page--${variant}`}
      sideClassName="home-page__left column"
      side={<QuickActions />}
      mainClassName="home-page__main column"
      main={children}
      portraitRows
    />
  );
}
