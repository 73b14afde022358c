// The presets row of the filter panel: save the current filters and sort
// under a name, load one, delete the loaded one. One pop-over at a time;
// a press outside the row closes it. The panel owns which pop-over is open
// and which preset is loaded, so Escape can close the pop-over first.
import { FolderOpen, Save, Trash2 } from "lucide-react";
import { useRef, useState } from "react";

import { usePressOutside } from "../../../components/usePressOutside";
import { join } from "../../../look";
import { DeleteQuestion } from "../DeleteQuestion";
import { PRESET_NAME_MAX, presetName, type FilterPreset } from "./presets";

export type PresetPopover = "save" | "load" | null;

function SavePopover({ initial, presets, onSave }: { initial: string; presets: readonly FilterPreset[]; onSave: (name: string) => void }) {
  const [draft, setDraft] = useState(initial);
  const name = presetName(draft);
  const overwrite = presets.some((preset) => preset.name === name);
  const save = () => {
    if (name !== "") onSave(name);
  };
  return (
    <div className="preset-popover" role="group" aria-label="Save preset">
      <div className="preset-popover__title">Save preset</div>
      <input
        className="text-field preset-popover__name"
        placeholder="Preset name"
        aria-label="Preset name"
        maxLength={PRESET_NAME_MAX}
        value={draft}
        autoFocus
        onChange={(event) => setDraft(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") save();
        }}
      />
      <button
        type="button"
        className="styled-button variant-primary preset-popover__save"
        disabled={name === ""}
        title={overwrite ? "Replace the preset with this name" : "Save as a new preset"}
        onClick={save}
      >
        {overwrite ? "Overwrite" : "Save"}
      </button>
    </div>
  );
}

export function PresetBar({ presets, loaded, edited, popover, onPopover, onSave, onLoad, onDelete, confirming, onConfirming }: {
  presets: readonly FilterPreset[];
  loaded: string | null;
  edited: boolean;
  popover: PresetPopover;
  onPopover: (popover: PresetPopover) => void;
  onSave: (name: string) => void;
  onLoad: (name: string) => void;
  onDelete: (name: string) => void;
  confirming: boolean;
  onConfirming: (open: boolean) => void;
}) {
  const bar = useRef<HTMLDivElement | null>(null);
  usePressOutside(popover !== null, [bar], () => onPopover(null));
  const toggle = (which: Exclude<PresetPopover, null>) => onPopover(popover === which ? null : which);
  const none = presets.length === 0;

  return (
    <div ref={bar} className="preset-bar">
      <div className="preset-bar__buttons">
        <button
          type="button"
          className={join("icon-button", popover === "save" && "is-active")}
          title="Save the current filters and sort as a preset"
          aria-label="Save preset"
          aria-expanded={popover === "save"}
          onClick={() => toggle("save")}
        >
          <Save aria-hidden="true" />
        </button>
        <button
          type="button"
          className={join("icon-button", popover === "load" && "is-active")}
          title={none ? "No saved presets yet" : "Load a saved preset"}
          aria-label="Load preset"
          aria-expanded={popover === "load"}
          disabled={none}
          onClick={() => toggle("load")}
        >
          <FolderOpen aria-hidden="true" />
        </button>
        <button
          type="button"
          className="icon-button"
          title={loaded ? `Delete "${loaded}"` : "Load a preset to delete it"}
          aria-label="Delete preset"
          disabled={!loaded}
          onClick={() => onConfirming(true)}
        >
          <Trash2 aria-hidden="true" />
        </button>
        <span className="preset-bar__loaded">
          {loaded ?? "None loaded"}
          {loaded && edited && " (edited)"}
        </span>
      </div>
      {popover === "save" && <SavePopover initial={loaded ?? ""} presets={presets} onSave={onSave} />}
      {popover === "load" && (
        <div className="preset-popover" role="group" aria-label="Load preset">
          <div className="preset-popover__title">Load preset</div>
          <ul className="preset-popover__list">
            {presets.map((preset) => (
              <li key={preset.name}>
                <button
                  type="button"
                  className={join("preset-popover__item", preset.name === loaded && "is-loaded")}
                  aria-current={preset.name === loaded || undefined}
                  onClick={() => onLoad(preset.name)}
                >
                  {preset.name}
                </button>
              </li>
            ))}
          </ul>
        </div>
      )}
      {confirming && loaded && (
        <DeleteQuestion
          title="Delete Preset"
          message={`Delete the preset "${loaded}"? Your clips are not affected.`}
          onCancel={() => onConfirming(false)}
          onConfirm={() => {
            onConfirming(false);
            onDelete(loaded);
          }}
        />
      )}
    </div>
  );
}
