// The "Export Video" dialog: resolution and encoder, the three size
// levels with the program's estimate, this export's own track levels, and
// the file name. Enter in the name exports, Escape or a click beside the
// dialog closes it.
import { LoaderCircle, X } from "lucide-react";
import { useEffect, useId, useRef, type KeyboardEvent } from "react";

import { FilterDropdown } from "../../../../components/FilterDropdown";
import { trapTab, useFocusReturn } from "../../../../components";
import { join } from "../../../../look";
import type { Hero } from "../../../../services/catalog";
import type { ReelClip } from "../../useEditorState";
import {
  cardBytes,
  cardNote,
  effectiveEncoder,
  encoderChoices,
  formatSize,
  HARDWARE_UNAVAILABLE,
  hardwareUnavailable,
  levelName,
  noteLine,
  offeredLevels,
  resolution,
  resolutionChoices,
} from "./estimateText";
import type { Encoder } from "./exportSpec";
import { factsLine } from "./facts";
import type { ExportController } from "./useExport";

const percent = (value: number) => Math.round(value * 100);

export interface ExportPromptProps {
  reel: readonly ReelClip[];
  heroesById: Readonly<Record<number, Hero>>;
  controller: ExportController;
}

export function ExportPrompt({ reel, heroesById, controller }: ExportPromptProps) {
  const { dialog, setDialog, trackLevels } = controller;
  const { estimate, level } = dialog;
  const encoder = effectiveEncoder(dialog.encoder, estimate);
  const levels = offeredLevels(estimate, dialog.height);
  const titleId = useId();
  const field = useRef<HTMLInputElement | null>(null);
  const box = useRef<HTMLDivElement | null>(null);
  const res = resolution(level, dialog.height, estimate);
  const note = noteLine(level, encoder, estimate, res);

  useFocusReturn(true, box, field);
  useEffect(() => field.current?.select(), []);
  // A level that weighs the same as a larger one is not offered; one that
  // stops being offered gives way to Source.
  const levelOffered = levels.includes(level);
  useEffect(() => {
    if (!levelOffered) setDialog((state) => ({ ...state, level: "none" }));
  }, [levelOffered, setDialog]);

  const onFieldKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      void controller.start();
    } else if (event.key === "Escape") {
      event.preventDefault();
      controller.closeDialog();
    }
  };

  const setLevel = (label: string, change: Partial<{ gain: number; muted: boolean }>) => {
    const current = trackLevels.find((track) => track.label === label)?.level ?? { gain: 1, muted: false };
    setDialog((state) => ({ ...state, levels: { ...state.levels, [label]: { ...current, ...change } } }));
  };

  return (
    <div
      className="export-prompt__backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) controller.closeDialog();
      }}
    >
      <div
        ref={box}
        className="export-prompt"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        onKeyDown={(event) => {
          if (event.key === "Escape") {
            event.preventDefault();
            controller.closeDialog();
          } else trapTab(event);
        }}
      >
        <header className="export-prompt__header">
          <div>
            <h2 id={titleId} className="export-prompt__title">
              Export Video
            </h2>
            <p className="export-prompt__facts">{factsLine(reel, heroesById, estimate?.totalSecs ?? null)}</p>
          </div>
          <button type="button" className="export-prompt__close" aria-label="Close" title="Close" onClick={controller.closeDialog}>
            <X aria-hidden="true" />
          </button>
        </header>

        <section className="export-prompt__section">
          <h3>Output Options</h3>
          <div className="export-prompt__options">
            <div className="export-prompt__option">
              <span>Resolution</span>
              <FilterDropdown
                label="Resolution"
                options={resolutionChoices(estimate)}
                selectedValue={res.shown === null ? "source" : String(res.shown)}
                disabled={res.cap !== null}
                smartPositioning
                zIndex={3000}
                onChange={(value) => setDialog((state) => ({ ...state, height: value === "source" ? null : Number(value) }))}
              />
            </div>
            <div className="export-prompt__option">
              <span>Encoder</span>
              <FilterDropdown
                label="Encoder"
                options={encoderChoices(estimate)}
                selectedValue={encoder}
                disabled={level === "none"}
                smartPositioning
                zIndex={3000}
                onChange={(value) => setDialog((state) => ({ ...state, encoder: value as Encoder }))}
              />
            </div>
          </div>
          {hardwareUnavailable(estimate) && <p className="export-prompt__encoder-note">{HARDWARE_UNAVAILABLE}</p>}
        </section>

        <section className="export-prompt__section">
          <h3>Size</h3>
          <div className="export-prompt__cards" role="radiogroup" aria-label="Size">
            {levels.map((choice) => {
              const bytes = cardBytes(choice, estimate, res);
              return (
                <button
                  key={choice}
                  type="button"
                  role="radio"
                  aria-checked={choice === level}
                  className={join("export-prompt__card", choice === level && "is-current")}
                  data-level={choice}
                  onClick={() => setDialog((state) => ({ ...state, level: choice }))}
                >
                  <span className="export-prompt__card-name">{levelName(choice, choice === "none" && res.scaled)}</span>
                  <span className="export-prompt__card-size">
                    {dialog.estimating ? (
                      <LoaderCircle className="qm-spin" aria-label="Estimating" />
                    ) : (
                      `~${formatSize(bytes)}`
                    )}
                  </span>
                  <span className="export-prompt__card-note">{cardNote(choice, estimate, resolution(choice, dialog.height, estimate))}</span>
                </button>
              );
            })}
          </div>
          <p className="export-prompt__note">{note}</p>
        </section>

        {trackLevels.length > 0 && (
          <section className="export-prompt__section">
            <h3>Audio</h3>
            <label
              className={join("export-prompt__separate", level !== "none" && "is-disabled")}
              title={
                level === "none"
                  ? "A mixed track first, then each track separately, for editing elsewhere. Off: one mixed stream, which every player plays."
                  : "Small and Smallest always mix down to one track."
              }
            >
              <input
                type="checkbox"
                checked={dialog.separate}
                disabled={level !== "none"}
                onChange={(event) => setDialog((state) => ({ ...state, separate: event.target.checked }))}
              />
              Keep tracks separate
            </label>
            {trackLevels.map(({ label, level: track }) => (
              <div key={label} className={join("export-prompt__track", track.muted && "is-out")} data-track={label}>
                <span className="export-prompt__track-label">{label}</span>
                <button
                  type="button"
                  role="switch"
                  aria-checked={!track.muted}
                  aria-label={`Include ${label}`}
                  title={track.muted ? "Include this track" : "Leave this track out"}
                  className={join("export-prompt__include", !track.muted && "is-on")}
                  onClick={() => setLevel(label, { muted: !track.muted })}
                />
                <span className="export-prompt__track-gain">{`${percent(track.gain)}%`}</span>
                <input
                  type="range"
                  min={0}
                  max={1}
                  step={0.01}
                  value={track.gain}
                  disabled={track.muted}
                  aria-label={`${label} export gain`}
                  aria-valuetext={`${percent(track.gain)}%`}
                  title={`${label}: ${percent(track.gain)}%`}
                  onChange={(event) => setLevel(label, { gain: Number(event.target.value) })}
                />
              </div>
            ))}
          </section>
        )}

        <footer className="export-prompt__footer">
          <label className="export-prompt__name">
            <span>File name</span>
            <span className="export-prompt__name-field">
              <input
                ref={field}
                type="text"
                value={dialog.filename}
                placeholder="my_highlight_reel"
                onChange={(event) => setDialog((state) => ({ ...state, filename: event.target.value }))}
                onKeyDown={onFieldKey}
              />
              <span>.mp4</span>
            </span>
          </label>
          <div className="export-prompt__actions">
            <button type="button" className="styled-button" onClick={controller.closeDialog}>
              Cancel
            </button>
            <button type="button" className="styled-button variant-primary" onClick={() => void controller.start()}>
              Export
            </button>
          </div>
        </footer>
      </div>
    </div>
  );
}
