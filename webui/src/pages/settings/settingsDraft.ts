// The settings page's working copy of the preferences: the draft every tab
// edits, the capture saves the tabs stage beside it, and the one Save that
// writes what the draft changed, applies it and runs the stages. Only the
// members the draft changed are written, so what the program stored since
// the page read the document (a rebound hotkey, a remembered close choice)
// stays; after Reset Settings every member of the defaults is written.
//
// A stage is a named deferred save (the capture engine's "video" or
// "audio" configuration, say): staging again under the same name replaces
// the earlier action. A stage that fails stays staged, keeps the page dirty
// and keeps its failure text until it is staged again, saved or discarded,
// so an edit the engine refused never reads as saved.
import { discordApply, hotkeyClear, hotkeyRebind, livepushApply, updateCheck } from "../../services/commands";
import { errorText } from "../../services/notices/errorText";
import { UserPreferences, type PreferenceChanges, type PreferenceStore } from "../../services/prefs";
import { FeedStore, type Feed } from "../../services/stores/feedStore";
import type { Preferences } from "../../services/types";
import { sectionOf } from "./tabTypes";

export type StageAction = () => Promise<unknown>;

export interface DraftState {
  draft: Preferences | null;
  loading: boolean;
  // The failed read of the preferences: no draft, and the page offers Retry.
  loadError: unknown;
  saving: boolean;
  dirty: boolean;
  // The failed preferences write, as shown above the footer.
  saveError: string | null;
  // Stage name → the failure text of its last run.
  stageErrors: Readonly<Record<string, string>>;
}

export interface DraftDeps {
  store: PreferenceStore;
  // Applies a saved display section to the main window; its own failures
  // are its own to log.
  applyDisplay: (display: Record<string, unknown>) => Promise<unknown>;
}

const ignore = () => {};

type Section = Record<string, unknown>;

const channelOf = (document: Preferences | null): string => {
  const channel = sectionOf(document, "general").releaseChannel;
  return typeof channel === "string" && channel !== "" ? channel : "stable";
};

const displayText = (document: Preferences | null) => JSON.stringify(sectionOf(document, "display"));

export class SettingsDraft {
  private readonly value = new FeedStore<DraftState>({
    draft: null,
    loading: true,
    loadError: null,
    saving: false,
    dirty: false,
    saveError: null,
    stageErrors: {},
  });
  readonly feed: Feed<DraftState> = this.value;
  private readonly stages = new Map<string, StageAction>();
  // What each stage writes, when its author said: a tab opened again shows
  // the edit that still waits for Save.
  private readonly stageValues = new Map<string, unknown>();
  private displaySnapshot = "{}";
  private channelSnapshot = "stable";
  // Counts edits, so a Save does not clear the flag over an edit made
  // while it ran.
  private revision = 0;
  private inFlight: Promise<boolean> | null = null;
  // The document as read or last saved, against which Save finds what the
  // draft changed; and whether Reset Settings asked for every member.
  private baseline: Preferences | null = null;
  private everything = false;

  constructor(private readonly deps: DraftDeps) {}

  current = (): DraftState => this.value.getSnapshot();

  private update(patch: Partial<DraftState>): void {
    this.value.patch(patch);
  }

  load = async (): Promise<void> => {
    this.update({ loading: true, loadError: null });
    const read = await this.deps.store.read(true);
    if (!read.ok) {
      this.update({ loading: false, loadError: read.error });
      return;
    }
    const document = structuredClone(read.document);
    this.baseline = structuredClone(document);
    this.everything = false;
    this.displaySnapshot = displayText(document);
    this.channelSnapshot = channelOf(document);
    this.update({ draft: document, loading: false, dirty: false });
  };

  private edit(draft: Preferences): void {
    this.revision += 1;
    this.update({ draft, dirty: true });
  }

  change = (section: string, key: string, value: unknown): void => {
    this.changeSection(section, { [key]: value });
  };

  changeSection = (section: string, values: Section): void => {
    const draft = this.current().draft;
    if (!draft) return;
    this.edit({ ...draft, [section]: { ...sectionOf(draft, section), ...values } });
  };

  stage = (name: string, action: StageAction, value?: unknown): void => {
    this.stages.set(name, action);
    if (value === undefined) this.stageValues.delete(name);
    else this.stageValues.set(name, value);
    const { [name]: _replaced, ...stageErrors } = this.current().stageErrors;
    this.revision += 1;
    this.update({ dirty: true, stageErrors });
  };

  isStaged(name: string): boolean {
    return this.stages.has(name);
  }

  // The value of the stage waiting under `name`; gone once it ran or was
  // discarded.
  stagedValue = (name: string): unknown => (this.stages.has(name) ? this.stageValues.get(name) : undefined);

  resetToDefaults = (): void => {
    this.everything = true;
    this.edit(this.deps.store.defaults());
  };

  // The draft stays as edited; only the pending work and the flag go.
  discard = (): void => {
    this.stages.clear();
    this.update({ dirty: false, stageErrors: {}, saveError: null });
  };

  // True when the draft and every stage were stored. A second Save while
  // one runs joins it.
  save = (): Promise<boolean> => {
    const draft = this.current().draft;
    if (!draft) return Promise.resolve(false);
    if (!this.inFlight) this.inFlight = this.run(draft).finally(() => (this.inFlight = null));
    return this.inFlight;
  };

  private async run(draft: Preferences): Promise<boolean> {
    const startedAt = this.revision;
    this.update({ saving: true, saveError: null });
    const changes = changedMembers(this.everything ? null : this.baseline, draft);
    if (Object.keys(changes).length > 0) {
      const written = await this.deps.store.change(changes);
      if (!written.ok) {
        this.update({ saving: false, saveError: `Your settings were not saved: ${errorText(written.error)}` });
        return false;
      }
    }
    this.baseline = structuredClone(draft);
    this.everything = false;
    // Storing a hotkey does not register it: the program binds keys only
    // through the hotkey commands, so a Save that changed them (Reset
    // Settings does) binds them the way the Hotkeys tab does, as a stage,
    // so a key the system refuses keeps the page dirty and is tried again.
    if (changes.hotkeys) this.stages.set("hotkeys", () => registerHotkeys(changes.hotkeys));
    if (displayText(draft) !== this.displaySnapshot) {
      try {
        await this.deps.applyDisplay(sectionOf(draft, "display"));
      } catch (error) {
        console.error("[Settings] Failed to apply display preferences:", error);
      }
      this.displaySnapshot = displayText(draft);
    }
    discordApply().catch(ignore);
    livepushApply().catch(ignore);
    if (channelOf(draft) !== this.channelSnapshot) {
      this.channelSnapshot = channelOf(draft);
      updateCheck().catch(ignore);
    }
    const { failures, stageErrors } = await this.runStages();
    this.update({
      saving: false,
      dirty: Object.keys(failures).length > 0 || this.revision !== startedAt,
      stageErrors,
    });
    return Object.keys(failures).length === 0;
  }

  // The failures of this run, and every stage's failure text after it.
  private async runStages(): Promise<{ failures: Record<string, string>; stageErrors: Record<string, string> }> {
    const taken = Array.from(this.stages);
    this.stages.clear();
    const outcomes = await Promise.allSettled(taken.map(([, action]) => action()));
    const failures: Record<string, string> = {};
    const cleared: Record<string, string> = { ...this.current().stageErrors };
    outcomes.forEach((outcome, index) => {
      const [name, action] = taken[index];
      delete cleared[name];
      if (outcome.status === "fulfilled") return;
      console.error("[Settings] capture config save failed:", outcome.reason);
      // A stage staged again meanwhile carries the newer edit; it runs at
      // the next Save in place of the one that failed.
      if (this.stages.has(name)) return;
      this.stages.set(name, action);
      failures[name] = errorText(outcome.reason);
    });
    return { failures, stageErrors: { ...cleared, ...failures } };
  }
}

// Binds each action; one refused because another action still holds its
// key is tried again once the others moved. Keys swapped with each other
// refuse each other, so those left are unbound first and bound once more;
// the last refusal is what the stage reports.
async function registerHotkeys(bindings: Section): Promise<void> {
  let waiting = Object.entries(bindings).filter((entry): entry is [string, string] => typeof entry[1] === "string");
  let refusal: unknown = null;
  let released = false;
  while (waiting.length > 0) {
    const refused: Array<[string, string]> = [];
    for (const [action, accel] of waiting) {
      try {
        await (accel === "" ? hotkeyClear(action) : hotkeyRebind(action, accel));
      } catch (error) {
        refused.push([action, accel]);
        refusal = error;
      }
    }
    if (refused.length === waiting.length) {
      if (released) throw refusal;
      released = true;
      await Promise.allSettled(refused.map(([action]) => hotkeyClear(action)));
    }
    waiting = refused;
  }
}

const isSection = (value: unknown): value is Section =>
  typeof value === "object" && value !== null && !Array.isArray(value);

// Every member of the draft whose value differs from the baseline's, by
// section. Without a baseline, every section and member of the draft.
export function changedMembers(baseline: Preferences | null, draft: Preferences): PreferenceChanges {
  const changes: PreferenceChanges = {};
  for (const [name, section] of Object.entries(draft)) {
    if (!isSection(section)) continue;
    if (!baseline) changes[name] = {};
    const before = baseline && isSection(baseline[name]) ? (baseline[name] as Section) : null;
    for (const [key, value] of Object.entries(section)) {
      if (before && key in before && JSON.stringify(before[key]) === JSON.stringify(value)) continue;
      (changes[name] ??= {})[key] = structuredClone(value);
    }
  }
  return changes;
}

export function createSettingsDraft(deps: Partial<DraftDeps> = {}): SettingsDraft {
  return new SettingsDraft({ store: deps.store ?? UserPreferences, applyDisplay: deps.applyDisplay ?? (async () => {}) });
}
