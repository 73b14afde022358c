// The capture audio configuration as the panel edits it: the defaults laid
// under the stored document, the recorder's track budget, and which
// sources this platform can record.
import { captureAudioConfig, captureSetAudioConfig } from "../../services/commands";
import type { AudioConfig, AudioProcessList, ExtraAudioSource, MicFilterEntry } from "../../services/types";
import { useCaptureConfig, type CaptureConfigSource, type CaptureSaves } from "./captureConfig";

export const AUDIO_DEFAULTS: Readonly<AudioConfig> = {
  mode: "game",
  mic: false,
  micDevice: null,
  discord: false,
  extras: [],
  micFilters: [],
};

const isRecord = (value: unknown): value is Record<string, unknown> =>
  !!value && typeof value === "object" && !Array.isArray(value);

const extraFrom = (entry: unknown): ExtraAudioSource | null =>
  isRecord(entry) && typeof entry.exe === "string"
    ? { label: typeof entry.label === "string" ? entry.label : entry.exe, exe: entry.exe }
    : null;

const filterFrom = (entry: unknown): MicFilterEntry | null =>
  isRecord(entry) && typeof entry.id === "string"
    ? {
        id: entry.id,
        enabled: entry.enabled !== false,
        settings: isRecord(entry.settings) ? (entry.settings as MicFilterEntry["settings"]) : {},
      }
    : null;

const present = <T>(value: T | null): value is T => value !== null;

export function audioConfigFrom(stored: unknown): AudioConfig {
  const given = isRecord(stored) ? stored : {};
  return {
    mode: given.mode === "desktop" ? "desktop" : "game",
    mic: given.mic === true,
    micDevice: typeof given.micDevice === "string" && given.micDevice !== "" ? given.micDevice : null,
    discord: given.discord === true,
    extras: Array.isArray(given.extras) ? given.extras.map(extraFrom).filter(present) : [],
    micFilters: Array.isArray(given.micFilters) ? given.micFilters.map(filterFrom).filter(present) : [],
  };
}

export const AUDIO_SOURCE: CaptureConfigSource<AudioConfig> = {
  stage: "audio",
  read: () => captureAudioConfig(),
  write: (config) => captureSetAudioConfig({ ...config }),
  fromStored: audioConfigFrom,
};

export const useAudioConfig = (saves: CaptureSaves) => useCaptureConfig(AUDIO_SOURCE, saves);

// Per-source tracks a recording holds beside the shared mix.
export const TRACK_BUDGET = 5;

// Discord, other programs and the filter chain need the engine to record a
// single program's output and to run the capture library's audio filters:
// it does on Windows and, through the sound server's per-program streams,
// on Linux.
export const programSourcesOffered = (platform: string) => platform === "windows" || platform === "linux";

// Whether the Discord source takes a track of its own.
export function discordCounts(config: AudioConfig, offered: boolean, discordRunning: boolean): boolean {
  return offered && config.mode === "game" && config.discord && discordRunning;
}

// The game (or desktop) source, the microphone, Discord and the extras. In
// desktop mode the engine records no extra (the desktop already holds
// them), so the stored ones take no track then.
export function tracksInUse(config: AudioConfig, offered: boolean, discordRunning: boolean): number {
  const extras = offered && config.mode === "game" ? config.extras.length : 0;
  return 1 + (config.mic ? 1 : 0) + (discordCounts(config, offered, discordRunning) ? 1 : 0) + extras;
}

export const freeTracks = (config: AudioConfig, offered: boolean, discordRunning: boolean) =>
  TRACK_BUDGET - tracksInUse(config, offered, discordRunning);

// Discord's own program, Windows build or native, in any case.
export const isDiscordExe = (exe: string) => /^discord(\.exe)?$/i.test(exe);

export interface RunningProgram {
  label: string;
  exe: string;
}

export function runningProgramsFrom(reply: unknown): { programs: RunningProgram[]; discordRunning: boolean } {
  const list = isRecord(reply) ? (reply as Partial<AudioProcessList>) : {};
  const programs = Array.isArray(list.processes)
    ? list.processes
        .filter((pair): pair is [string, string] => Array.isArray(pair) && typeof pair[0] === "string" && typeof pair[1] === "string")
        .map(([label, exe]) => ({ label, exe }))
    : [];
  return { programs, discordRunning: list.discord_running === true };
}

// What "+ Add source…" lists: running programs other than Discord and
// those already added.
export function addablePrograms(programs: readonly RunningProgram[], extras: readonly ExtraAudioSource[]): RunningProgram[] {
  const taken = new Set(extras.map((extra) => extra.exe.toLowerCase()));
  const seen = new Set<string>();
  return programs.filter((program) => {
    const key = program.exe.toLowerCase();
    if (isDiscordExe(program.exe) || taken.has(key) || seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}
