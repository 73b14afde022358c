// What the party finder and four-in-a-row pages share: the page grid with
// the control panel in its side column, stacked above the main column in a
// narrow window; and the control panel's collapse, where a click on the
// header flips it. The panel is as tall as its content, so its controls
// never sit in a box of their own that scrolls: when the column is taller
// than the window, the page scrolls as a whole.
import { ChevronDown, ChevronUp } from "lucide-react";
import { useCallback, useState, type ReactNode } from "react";

import { join } from "../look";
import { PageGrid } from "./PageGrid";
import "./controlPage.css";

export function ControlPage({ route, className, banner, controls, main }: {
  route: string;
  className?: string;
  banner?: ReactNode;
  controls: ReactNode;
  main: ReactNode;
}) {
  return (
    <div className={join("control-page", className)} data-route={route}>
      {banner}
      <PageGrid
        className="control-page__grid"
        sideClassName="control-page__controls"
        side={controls}
        mainClassName="control-page__main"
        main={main}
        stacksWhenNarrow
      />
    </div>
  );
}

export interface Collapse {
  collapsed: boolean;
  expandedByUser: boolean;
  toggle: () => void;
  // The panel's classes for the stylesheet.
  classes: string;
}

export function useCollapse(disabled = false): Collapse {
  const [state, setState] = useState({ collapsed: false, expandedByUser: false });
  const toggle = useCallback(() => {
    if (disabled) return;
    setState(({ collapsed }) => ({ collapsed: !collapsed, expandedByUser: collapsed }));
  }, [disabled]);
  const classes = [state.collapsed ? "is-collapsed" : "", state.expandedByUser ? "is-expanded" : ""]
    .filter(Boolean)
    .join(" ");
  return { ...state, toggle, classes };
}

export function CollapseButton({ collapse, label }: { collapse: Collapse; label: string }) {
  return (
    <button
      type="button"
      className="icon-button panel-collapse-button"
      aria-label={collapse.collapsed ? `Expand ${label}` : `Collapse ${label}`}
      aria-expanded={!collapse.collapsed}
      onClick={(event) => {
        event.stopPropagation();
        collapse.toggle();
      }}
    >
      {collapse.collapsed ? <ChevronDown aria-hidden="true" /> : <ChevronUp aria-hidden="true" />}
    </button>
  );
}
