// The control panels' collapse: a click on the header flips it, and marks
// whether the user opened the content, which narrow layouts wait for. The
// page grids' stylesheets read the two classes.
import { ChevronDown, ChevronUp } from "lucide-react";
import { useCallback, useState } from "react";

import "./controlPanel.css";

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
      className="panel-collapse-button"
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
