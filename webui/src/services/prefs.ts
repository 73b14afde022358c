// The interface's one access path to the `Preferences` document: the table
// of defaults, the document held in memory after the first read, and the
// one way to change it: a write names the sections and members it changes,
// and the program lays them over the document as stored at that moment, so
// no writer (this page, the hotkeys, the close prompt's remembered choice)
// puts back what another stored meanwhile.
import { appPreferencesUpdate, readPreferences } from "./commands";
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

// Names that would reach an object's own machinery rather than set a value
// when assigned: a stored or sent member of one of these names is no
// preference. The program refuses them in a change; a document an earlier
// version stored reads without them.
const OBJECT_MACHINERY = new Set(["__proto__", "constructor", "prototype"]);

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  isObject(value) && [Object.prototype, null].includes(Object.getPrototypeOf(value));

// A deep copy of a value without such members, at any depth.
function withoutMachinery(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(withoutMachinery);
  if (!isPlainObject(value)) return copy(value);
  const out: Record<string, unknown> = {};
  for (const [key, inner] of Object.entries(value))
    if (!OBJECT_MACHINERY.has(key)) out[key] = withoutMachinery(inner);
  return out;
}

// Objects merge key by key; anything else (null and lists included)
// replaces the default. Keys the defaults do not know are kept.
function mergeOver(base: Record<string, unknown>, stored: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = copy(base);
  for (const [key, value] of Object.entries(stored)) {
    if (OBJECT_MACHINERY.has(key)) continue;
    if (isObject(value)) out[key] = mergeOver(isObject(out[key]) ? (out[key] as Record<string, unknown>) : {}, value);
    else out[key] = withoutMachinery(value);
  }
  return out;
}

// A stored value that is not an object reads as the defaults; it stays in
// the setting until the next save replaces it.
export function mergePreferences(stored: unknown): Preferences {
  if (!isObject(stored)) return copy(DEFAULTS);
  return mergeOver(DEFAULTS, stored) as Preferences;
}

// Section → member → value: what one write changes.
export type PreferenceChanges = Record<string, Record<string, unknown>>;

export type PreferencesRead = { ok: true; document: Preferences } | { ok: false; error: unknown };
export type PreferencesWrite = { ok: true } | { ok: false; error: unknown };

// Each named member takes its value whole; a section that is not an object
// becomes one. The same rule the program applies to the stored document.
function applyChanges(document: Record<string, unknown>, changes: PreferenceChanges): void {
  for (const [section, members] of Object.entries(changes)) {
    if (OBJECT_MACHINERY.has(section)) continue;
    const before = document[section];
    const target: Record<string, unknown> = isObject(before) ? before : {};
    for (const [key, value] of Object.entries(members))
      if (!OBJECT_MACHINERY.has(key)) target[key] = withoutMachinery(value);
    document[section] = target;
  }
}

// One store per page (`UserPreferences`); tests build their own.
export class PreferenceStore {
  private document: Preferences | null = null;
  // Changes sent and not answered yet: laid again over every stored
  // document that comes back, so a reader never sees one go back and forth.
  private readonly pending = new Set<PreferenceChanges>();

  defaults(): Preferences {
    return copy(DEFAULTS);
  }

  current(): Preferences | null {
    return this.document;
  }

  // The stored document over the defaults, or the read's failure. A failed
  // read keeps nothing in memory, so the next read asks again; it is never
  // mistaken for a first start, whose read succeeds and finds nothing.
  async read(force = false): Promise<PreferencesRead> {
    if (this.document && !force) return { ok: true, document: this.document };
    try {
      const stored = await readPreferences();
      this.take(stored);
      return { ok: true, document: this.document! };
    } catch (error) {
      console.error("[UserPreferences] Error loading preferences:", error);
      return { ok: false, error };
    }
  }

  // For readers that only show values: after a failed read, a copy of the
  // defaults that is not kept.
  async load(force = false): Promise<Preferences> {
    const read = await this.read(force);
    return read.ok ? read.document : copy(DEFAULTS);
  }

  private take(stored: unknown): void {
    const document = mergePreferences(stored);
    for (const changes of this.pending) applyChanges(document, changes);
    this.document = document;
  }

  // The one write. The document in memory shows the new values at once and
  // keeps them when the write fails; a stored answer replaces it.
  async change(changes: PreferenceChanges): Promise<PreferencesWrite> {
    const sent = copy(changes);
    if (this.document) applyChanges(this.document, sent);
    this.pending.add(sent);
    try {
      const stored = await appPreferencesUpdate(sent);
      this.pending.delete(sent);
      // The program answers the document as stored; anything else leaves
      // the document in memory as it stands.
      if (isObject(stored)) this.take(stored);
    } catch (error) {
      this.pending.delete(sent);
      console.error("[UserPreferences] Error saving preferences:", error);
      return { ok: false, error };
    }
    window.dispatchEvent(new Event(PREFS_CHANGED_EVENT));
    return { ok: true };
  }

  async set(section: string, key: string, value: unknown): Promise<boolean> {
    try {
      return (await this.change({ [section]: { [key]: value } })).ok;
    } catch (error) {
      console.error("[UserPreferences] Error updating preference:", error);
      return false;
    }
  }

  async updateSection(section: string, partial: Record<string, unknown>): Promise<boolean> {
    try {
      return (await this.change({ [section]: partial })).ok;
    } catch (error) {
      console.error("[UserPreferences] Error updating category:", error);
      return false;
    }
  }

  // True only when the read succeeded and the tour was not finished; a read
  // that failed opens nothing.
  async isTourDue(): Promise<boolean> {
    const read = await this.read();
    if (!read.ok) return false;
    return !(isObject(read.document.general) && read.document.general.ftueCompleted === true);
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
