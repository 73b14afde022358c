// The overview's game-mode filter: a button (dotted while some groups are
// left out) that opens a small pop-up of check boxes, one for every group
// and "All" for the lot. A press outside the pop-up or Escape closes it.
import { Funnel } from "lucide-react";
import { useCallback, useRef, useState } from "react";

import { useEscape } from "../../components/focusTrap";
import { usePressOutside } from "../../components/usePressOutside";
import { join } from "../../look";
import { ALL_GROUPS, allGroupsSelected, MODE_GROUPS, toggleGroup, type ModeGroupKey } from "./modeGroups";

export function GameModeFilter({ groups, onChange }: {
  groups: readonly ModeGroupKey[];
  onChange: (groups: ModeGroupKey[]) => void;
}) {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const popup = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  usePressOutside(open, [button, popup], close);
  useEscape(open, close);
  const all = allGroupsSelected(groups);
  return (
    <div className="ingest-mode-filter">
      <button
        ref={button}
        type="button"
        className={join("icon-button", "ingest-mode-filter__button", !all && "is-filtered")}
        title="Filter by game mode"
        aria-label="Filter by game mode"
        aria-expanded={open}
        onClick={() => setOpen((value) => !value)}
      >
        <Funnel aria-hidden="true" />
        {!all && <span className="ingest-mode-filter__dot" aria-hidden="true" />}
      </button>
      {open && (
        <div ref={popup} className="ingest-mode-filter__popup" role="dialog" aria-label="Game Mode">
          <div className="ingest-mode-filter__title">Game Mode</div>
          <label className="ingest-mode-filter__option" title="Show every mode">
            <input type="checkbox" checked={all} onChange={() => onChange(all ? [] : [...ALL_GROUPS])} />
            All
          </label>
          {MODE_GROUPS.map((group) => (
            <label key={group.key} className="ingest-mode-filter__option">
              <input
                type="checkbox"
                checked={groups.includes(group.key)}
                onChange={() => onChange(toggleGroup(groups, group.key))}
              />
              {group.label}
            </label>
          ))}
        </div>
      )}
    </div>
  );
}
