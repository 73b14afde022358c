// The interface's one access path to the `Preferences` document: the table
// of defaults, the document held in memory after the first load, and whole
// writes back to the setting "preferences" after every change.
import { readPreferences, writePreferences } from "./commands";
import type { PostMatchVerdict, Preferences } from "./types";

export const PREFS_CHANGED_EVENT = "quillmarsh-prefs-changed";

const DEFAULTS: Preferences = {
  general: {
    autoStartOnGameLaunch: true,
    hardwareAcceleration: true,
    ftueCompleted: false,
    exitOnClose: false,
    closeBehaviorRemembered: false,
    rankDisplay: "valve",
    questSfxVolume: 0.25,
    releaseChannel: "stable",
    postMatchVerdict: "animated",
  },
  display: {
    defaultMonitor: 0,
    defaultSize: "medium",
    customWidth: 1536,
    customHeight: 864,
    defaultPosition: "center",
    customX: null,
    customY: null,
    uiScale: "medium",
  },
  highlights: {
    enabled: false,
    autoCaptureEnabled: true,
    captureKills: true,
    captureDeaths: false,
    captureAssists: true,
    captureUlts: true,
    captureParries: true,
    captureDamageBursts: true,
    individualClips: true,
    smartHighlights: true,
    minClipImpact: 0,
    galleryLayout: "grouped",
    filterPresets: [],
    audioMixer: {},
    playbackVolume: 1,
    audioPanelCollapsed: false,
    resolution: "1080p",
    fps: 30,
    bitrate: "auto",
    encoder: "auto",
    recordMic: false,
    audioCapture: "all",
    preDuration: 10,
    postDuration: 5,
    maxQuotaGb: 20,
    recordFullMatch: false,
    maxMatchQuotaGb: 50,
  },
  hotkeys: {
    toggle_overlay: "Ctrl+Shift+O",
    manual_record_toggle: "Ctrl+Shift+R",
  },
  social: {
    discordRichPresence: false,
    onlyWhenInGame: false,
    showHeroName: true,
    showMatchStatus: true,
    showProfileButton: true,
    showQuillmarshButton: false,
    liveGamePush: true,
  },
  support: {},
};
deepFreeze(DEFAULTS);

function deepFreeze(value: unknown): void {
  if (!isObject(value) && !Array.isArray(value)) return;
  Object.freeze(value);
  for (const inner of Object.values(value)) deepFreeze(inner);
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// A deep copy: callers may change what they get without touching the table.
const copy = <T>(value: T): T => structuredClone(value);

// Objects merge key by key; anything else (null and lists included)
// replaces the default. Keys the defaults do not know are kept.
function mergeOver(base: Record<string, unknown>, stored: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = copy(base);
  for (const [key, value] of Object.entries(stored)) {
    if (isObject(value)) out[key] = mergeOver(isObject(out[key]) ? (out[key] as Record<string, unknown>) : {}, value);
    else out[key] = copy(value);
  }
  return out;
}

// A stored value that is not an object reads as the defaults; it stays in
// the setting until the next save replaces it.
export function mergePreferences(stored: unknown): Preferences {
  if (!isObject(stored)) return copy(DEFAULTS);
  return mergeOver(DEFAULTS, stored) as Preferences;
}

// One store per page (`UserPreferences`); tests build their own.
export class PreferenceStore {
  private document: Preferences | null = null;

  defaults(): Preferences {
    return copy(DEFAULTS);
  }

  current(): Preferences | null {
    return this.document;
  }

  async load(force = false): Promise<Preferences> {
    if (this.document && !force) return this.document;
    let loaded: Preferences;
    try {
      loaded = mergePreferences(await readPreferences());
    } catch (error) {
      console.error("[UserPreferences] Error loading preferences:", error);
      loaded = copy(DEFAULTS);
    }
    this.document = loaded;
    return loaded;
  }

  // The document in memory takes the new values even when the write fails.
  async save(document: Preferences): Promise<boolean> {
    return (await this.write(document)).ok;
  }

  // As `save`, with the write's failure for callers that show it.
  async write(document: Preferences): Promise<{ ok: true } | { ok: false; error: unknown }> {
    this.document = document;
    try {
      await writePreferences(document);
    } catch (error) {
      console.error("[UserPreferences] Error saving preferences:", error);
      return { ok: false, error };
    }
    window.dispatchEvent(new Event(PREFS_CHANGED_EVENT));
    return { ok: true };
  }

  async set(section: string, key: string, value: unknown): Promise<boolean> {
    try {
      const document = await this.load();
      if (!isObject(document[section])) document[section] = {};
      (document[section] as Record<string, unknown>)[key] = value;
      return await this.save(document);
    } catch (error) {
      console.error("[UserPreferences] Error updating preference:", error);
      return false;
    }
  }

  async updateSection(section: string, partial: Record<string, unknown>): Promise<boolean> {
    try {
      const document = await this.load();
      const before = isObject(document[section]) ? (document[section] as Record<string, unknown>) : {};
      document[section] = { ...before, ...partial };
      return await this.save(document);
    } catch (error) {
      console.error("[UserPreferences] Error updating category:", error);
      return false;
    }
  }

  async isFtueCompleted(): Promise<boolean> {
    const document = await this.load();
    return isObject(document.general) && document.general.ftueCompleted === true;
  }

  markFtueCompleted(): Promise<boolean> {
    return this.set("general", "ftueCompleted", true);
  }

  resetFtue(): Promise<boolean> {
    return this.set("general", "ftueCompleted", false);
  }
}

export const UserPreferences = new PreferenceStore();

export const POST_MATCH_VERDICT_CHOICES: ReadonlyArray<{ value: PostMatchVerdict; label: string }> = [
  { value: "animated", label: "Show Animation" },
  { value: "instant", label: "No Animation" },
  { value: "off", label: "Off" },
];

export function verdictMode(document: Preferences | null | undefined): PostMatchVerdict {
  const value = isObject(document?.general) ? document.general.postMatchVerdict : undefined;
  if (value === false) return "off";
  if (value === "animated" || value === "instant" || value === "off") return value;
  return "animated";
}
