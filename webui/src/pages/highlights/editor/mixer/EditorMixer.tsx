// The audio mixer in two parts the timeline places: its header (the track
// toggle, the master volume and Reset) in the middle of the timeline's
// header, and one strip per separate track (mute, solo, gain) under it.
import { Volume2, VolumeX } from "lucide-react";

import { join } from "../../../../look";
import { plural } from "../time";
import { levelOf, type MixerLevels, type TrackLevel } from "./levels";

const percent = (value: number) => Math.round(value * 100);

export interface MixerHeaderProps {
  // The shown clip's separate tracks; empty when it plays its own mix.
  labels: string[];
  expanded: boolean;
  onExpandedChange(expanded: boolean): void;
  volume: number;
  muted: boolean;
  onVolume(volume: number): void;
  onToggleMute(): void;
  canReset: boolean;
  onReset(): void;
  locked: boolean;
}

export function MixerHeader(props: MixerHeaderProps) {
  const { labels, expanded, volume, muted, locked } = props;
  const shown = muted ? 0 : volume;
  return (
    <div className="editor-mixer">
      {labels.length > 0 ? (
        <button
          type="button"
          className={join("editor-mixer__toggle", expanded && "is-expanded")}
          aria-expanded={expanded}
          title={expanded ? "Hide audio tracks" : "Show audio tracks"}
          onClick={() => props.onExpandedChange(!expanded)}
        >
          <span className="editor-mixer__title">Audio</span>
          <span className="editor-mixer__count">{plural(labels.length, "track")}</span>
        </button>
      ) : (
        <span className="editor-mixer__title">Audio</span>
      )}
      <button
        type="button"
        className="editor-mixer__mute"
        title={muted ? "Unmute (M)" : "Mute (M)"}
        aria-label={muted ? "Unmute (M)" : "Mute (M)"}
        aria-pressed={muted}
        onClick={props.onToggleMute}
      >
        {muted ? <VolumeX aria-hidden="true" /> : <Volume2 aria-hidden="true" />}
      </button>
      <input
        type="range"
        className="editor-mixer__volume"
        min={0}
        max={1}
        step={0.01}
        value={shown}
        aria-label="Volume"
        aria-valuetext={`${percent(shown)}%`}
        title={`Volume: ${percent(shown)}%`}
        onChange={(event) => props.onVolume(Number(event.target.value))}
      />
      <span className="editor-mixer__percent">{`${percent(shown)}%`}</span>
      {labels.length > 0 && (
        <button
          type="button"
          className="editor-mixer__reset"
          title="Reset every track to full level, unmuted"
          disabled={locked || !props.canReset}
          onClick={props.onReset}
        >
          Reset
        </button>
      )}
    </div>
  );
}

export interface MixerStripsProps {
  labels: string[];
  mixer: MixerLevels;
  solo: string | null;
  locked: boolean;
  onLevel(label: string, level: TrackLevel): void;
  onSolo(label: string | null): void;
}

export function MixerStrips({ labels, mixer, solo, locked, onLevel, onSolo }: MixerStripsProps) {
  if (labels.length === 0) return null;
  return (
    <div className="editor-mixer__strips" role="group" aria-label="Audio tracks">
      {labels.map((label) => {
        const level = levelOf(mixer, label);
        const silent = level.muted || (solo !== null && solo !== label);
        const soloed = solo === label;
        return (
          <div key={label} className={join("editor-mixer__strip", silent && "is-silent")} data-track={label}>
            <span className="editor-mixer__label">{label}</span>
            <button
              type="button"
              className={join("editor-mixer__strip-mute", level.muted && "is-on")}
              title={level.muted ? "Unmute" : "Mute"}
              aria-label={`${level.muted ? "Unmute" : "Mute"} ${label}`}
              aria-pressed={level.muted}
              disabled={locked}
              onClick={() => onLevel(label, { ...level, muted: !level.muted })}
            >
              {level.muted ? <VolumeX aria-hidden="true" /> : <Volume2 aria-hidden="true" />}
            </button>
            <button
              type="button"
              className={join("editor-mixer__solo", soloed && "is-on")}
              title={soloed ? "Stop soloing" : "Solo (hear only this track)"}
              aria-label={`${soloed ? "Stop soloing" : "Solo"} ${label}`}
              aria-pressed={soloed}
              disabled={locked}
              onClick={() => onSolo(soloed ? null : label)}
            >
              S
            </button>
            <span className="editor-mixer__gain">{`${percent(level.gain)}%`}</span>
            <input
              type="range"
              className="editor-mixer__slider"
              min={0}
              max={1}
              step={0.01}
              value={level.gain}
              aria-label={`${label} gain`}
              aria-valuetext={`${percent(level.gain)}%`}
              title={`${label}: ${percent(level.gain)}%`}
              disabled={locked}
              onChange={(event) => onLevel(label, { ...level, gain: Number(event.target.value) })}
            />
          </div>
        );
      })}
    </div>
  );
}
