// "Audio Sources": what a recording hears. The game (or the whole desktop)
// goes into the shared track every clip plays; the microphone, Discord and
// further programs each get a track of their own as well, within the
// recorder's track budget. Changes are written at once or staged, as the
// host's `saves` says.
//
//   <AudioSourcesPanel running={status.running} saves={immediateSaves} />
//   <AudioSourcesPanel running={false} saves={staged} disabled={!recordingOn} />
//
// `disabled` greys the panel for a reason of the host's own (recording
// switched off); like a running capture it also ends a microphone test.
import { X } from "lucide-react";
import { useState } from "react";

import { SettingRow, SettingSelect, Toggle } from "../settingControls";
import { platform } from "../../services/bridge";
import { captureAudioInputs, captureAudioProcesses } from "../../services/commands";
import type { AudioConfig, AudioInputDevice } from "../../services/types";
import { useStandingEffect } from "../../services/useStandingEffect";
import { LfgDropdown } from "../LfgDropdown";
import { StyledButton } from "../StyledButton";
import {
  addablePrograms,
  freeTracks,
  programSourcesOffered,
  runningProgramsFrom,
  tracksInUse,
  useAudioConfig,
  type RunningProgram,
} from "./audioConfig";
import type { CaptureSaves } from "./captureConfig";
import { CapturePanel, PanelError } from "./CapturePanel";
import { MicFilterChain } from "./MicFilterChain";

export interface AudioSourcesPanelProps {
  // Capture is running: every control is disabled until it stops.
  running: boolean;
  saves: CaptureSaves;
  disabled?: boolean;
}

const isDevice = (entry: unknown): entry is AudioInputDevice =>
  !!entry && typeof entry === "object" && typeof (entry as AudioInputDevice).id === "string";

// The microphones and the programs playing sound, asked once.
function useAudioListings(offered: boolean) {
  const [devices, setDevices] = useState<AudioInputDevice[]>([]);
  const [programs, setPrograms] = useState<RunningProgram[]>([]);
  const [discordRunning, setDiscordRunning] = useState(false);
  useStandingEffect(
    (run) => {
      captureAudioInputs().then(
        run.keep((reply: unknown) => {
          if (Array.isArray(reply)) setDevices(reply.filter(isDevice));
        }),
        (failure) => console.error("[AudioSourcesPanel] microphone listing failed:", failure),
      );
      if (offered)
        captureAudioProcesses().then(
          run.keep((reply: unknown) => {
            const listing = runningProgramsFrom(reply);
            setPrograms(listing.programs);
            setDiscordRunning(listing.discordRunning);
          }),
          () => {},
        );
    },
    [offered],
  );
  return { devices, programs, discordRunning };
}

function MicDeviceChoice({ config, devices, locked, onChange }: { config: AudioConfig; devices: AudioInputDevice[]; locked: boolean; onChange: (id: string | null) => void }) {
  const options: Array<{ value: string | null; label: string }> = [
    { value: null, label: "Default (system)" },
    ...devices.map((device) => ({ value: device.id, label: device.name })),
  ];
  if (config.micDevice !== null && !devices.some((device) => device.id === config.micDevice))
    options.push({ value: config.micDevice, label: "Selected microphone (not connected)" });
  return (
    <SettingRow
      label="Microphone Device"
      disabled={locked}
      className="setting-row--nested"
      description={
        config.micDevice !== null
          ? "Records from this microphone. The mic test below uses it too."
          : "Follows whichever microphone your system is set to use."
      }
    >
      <SettingSelect label="Microphone Device" options={options} value={config.micDevice} onChange={onChange} disabled={locked} />
    </SettingRow>
  );
}

function ExtraSources({ config, programs, free, locked, onChange }: { config: AudioConfig; programs: RunningProgram[]; free: number; locked: boolean; onChange: (extras: AudioConfig["extras"]) => void }) {
  const addable = addablePrograms(programs, config.extras);
  return (
    <SettingRow label="Other Programs" disabled={locked} className="setting-row--stacked audio-extras">
      {config.extras.length > 0 && (
        <ul className="audio-extras__list">
          {config.extras.map((extra) => (
            <li key={extra.exe} className="audio-extras__item">
              <span title={extra.exe}>{extra.label}</span>
              <StyledButton variant="secondary" className="audio-extras__remove" disabled={locked}
                onClick={() => onChange(config.extras.filter((other) => other.exe !== extra.exe))}>
                <X aria-hidden="true" /> Remove
              </StyledButton>
            </li>
          ))}
        </ul>
      )}
      {free > 0 ? (
        <LfgDropdown
          prefix=""
          label="Add source"
          className="setting-select audio-extras__add"
          options={[{ value: "", label: "+ Add source…" }, ...addable.map((program) => ({ value: program.exe, label: program.label }))]}
          value=""
          disabled={locked || addable.length === 0}
          onChange={(exe) => {
            const program = addable.find((entry) => entry.exe === exe);
            if (program) onChange([...config.extras, { label: program.label, exe: program.exe }]);
          }}
        />
      ) : (
        <p className="setting-note audio-extras__full">Max sources reached.</p>
      )}
    </SettingRow>
  );
}

export function AudioSourcesPanel({ running, saves, disabled = false }: AudioSourcesPanelProps) {
  const offered = programSourcesOffered(platform());
  const { config, settled, error, update } = useAudioConfig(saves);
  const { devices, programs, discordRunning } = useAudioListings(offered);
  const locked = running || disabled || !settled;
  const desktop = config.mode === "desktop";
  const inUse = tracksInUse(config, offered, discordRunning);
  const discordHint = !discordRunning ? "not running" : desktop ? "in desktop audio" : null;

  return (
    <CapturePanel
      title="Audio Sources"
      className="audio-sources"
      note={
        running
          ? "Stop capture to change audio sources."
          : `Applies on the next capture start. Every enabled source below is mixed into the shared track that clips and exports play; each is also saved on its own track for editing. 1 shared track + ${inUse} per-source.`
      }
    >
      {error && <PanelError text={error} />}
      <SettingRow
        label="All Desktop Audio"
        description={desktop ? "Everything your PC plays" : "Off: only Deadlock's own audio, plus any sources enabled below"}
        disabled={locked}
      >
        <Toggle label="All Desktop Audio" checked={desktop} disabled={locked}
          onChange={(next) => update({ mode: next ? "desktop" : "game" })} />
      </SettingRow>
      <SettingRow label="Microphone" disabled={locked}>
        <Toggle label="Microphone" checked={config.mic} disabled={locked} onChange={(mic) => update({ mic })} />
      </SettingRow>
      {config.mic && devices.length > 0 && (
        <MicDeviceChoice config={config} devices={devices} locked={locked} onChange={(micDevice) => update({ micDevice })} />
      )}
      {offered && (
        <SettingRow label="Discord" description={discordHint ?? undefined} disabled={locked || desktop || !discordRunning}>
          <Toggle label="Discord" checked={config.discord} disabled={locked || desktop || !discordRunning}
            onChange={(discord) => update({ discord })} />
        </SettingRow>
      )}
      {offered && !desktop && (
        <ExtraSources config={config} programs={programs} free={freeTracks(config, offered, discordRunning)} locked={locked}
          onChange={(extras) => update({ extras })} />
      )}
      {offered && config.mic && (
        <MicFilterChain filters={config.micFilters} disabled={locked} onChange={(micFilters) => update({ micFilters })} />
      )}
    </CapturePanel>
  );
}
