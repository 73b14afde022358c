import { beforeEach, describe, expect, it, vi } from "vitest";

import { PREFS_CHANGED_EVENT, PreferenceStore, mergePreferences, verdictMode } from "../src/services/prefs";
import { fakeShellForEachTest } from "./fakeShell";

let store: PreferenceStore;
let errors: ReturnType<typeof vi.spyOn>;
let changes: number;
const onChange = () => (changes += 1);
const shell = fakeShellForEachTest({
  tearDown: () => {
    window.removeEventListener(PREFS_CHANGED_EVENT, onChange);
    errors.mockRestore();
  },
});
beforeEach(() => {
  store = new PreferenceStore();
  errors = vi.spyOn(console, "error").mockImplementation(() => {});
  changes = 0;
  window.addEventListener(PREFS_CHANGED_EVENT, onChange);
});

const stored = (value: unknown) => shell.keepPreferences(value);
const writes = () => shell.preferenceChanges();

describe("merging over the defaults", () => {
  it.each([
    ["nothing stored", null],
    ["a list", [1, 2]],
    ["a text", "dark"],
    ["a number", 7],
  ])("%s reads as the defaults", (_, value) => {
    expect(mergePreferences(value)).toEqual(new PreferenceStore().defaults());
  });

  it("keeps unknown keys, replaces lists whole, merges objects, keeps nulls", () => {
    const merged = mergePreferences({
      general: { extra: 1, rankDisplay: "quillmarsh" },
      display: { customX: null },
      highlights: { filterPresets: [{ name: "mine" }], audioMixer: { game: 0.5 } },
      social: null,
      future: { a: 1 },
    });
    expect(merged.general.extra).toBe(1);
    expect(merged.general.rankDisplay).toBe("quillmarsh");
    expect(merged.general.ftueCompleted).toBe(false);
    expect(merged.display.customX).toBeNull();
    expect(merged.display.uiScale).toBe("medium");
    expect(merged.highlights.filterPresets).toEqual([{ name: "mine" }]);
    expect(merged.highlights.audioMixer).toEqual({ game: 0.5 });
    expect(merged.social).toBeNull();
    expect(merged.future).toEqual({ a: 1 });
  });

  it("hands out fresh copies, never the table", () => {
    const a = mergePreferences(null);
    a.highlights.filterPresets.push("x");
    a.general.ftueCompleted = true;
    expect(mergePreferences(null).highlights.filterPresets).toEqual([]);
    expect(new PreferenceStore().defaults().general.ftueCompleted).toBe(false);
  });

  it.each([
    [true, "animated"],
    [false, "off"],
    ["instant", "instant"],
    ["off", "off"],
    ["sideways", "animated"],
    [undefined, "animated"],
  ])("postMatchVerdict %j reads as %s", (value, mode) => {
    expect(verdictMode(mergePreferences({ general: { postMatchVerdict: value } }))).toBe(mode);
  });
});

describe("the store", () => {
  it("reads once, then answers from memory until forced", async () => {
    stored({ general: { ftueCompleted: true } });
    const first = await store.load();
    expect(await store.load()).toBe(first);
    expect(await store.isTourDue()).toBe(false);
    expect(shell.calls.filter((c) => c.cmd === "app_setting_get")).toHaveLength(1);
    await store.load(true);
    expect(shell.calls.filter((c) => c.cmd === "app_setting_get")).toHaveLength(2);
  });

  it("a change names only its member and lays it over what the program stored since the read", async () => {
    stored({ general: { extra: "kept" }, hotkeys: { manual_record_toggle: "Ctrl+Shift+R" }, social: null });
    await store.load();
    // The program stores a rebound hotkey and a remembered close choice.
    shell.preferences = {
      ...(shell.preferences as object),
      hotkeys: { manual_record_toggle: "Ctrl+Alt+K" },
      general: { extra: "kept", exitOnClose: true, closeBehaviorRemembered: true },
    };
    expect(await store.set("highlights", "galleryLayout", "flat")).toBe(true);
    await store.set("social", "discordRichPresence", true);
    await store.updateSection("display", { uiScale: "large", customX: null });
    expect(writes()).toEqual([
      { highlights: { galleryLayout: "flat" } },
      { social: { discordRichPresence: true } },
      { display: { uiScale: "large", customX: null } },
    ]);
    expect(shell.preferences).toEqual({
      general: { extra: "kept", exitOnClose: true, closeBehaviorRemembered: true },
      hotkeys: { manual_record_toggle: "Ctrl+Alt+K" },
      social: { discordRichPresence: true },
      highlights: { galleryLayout: "flat" },
      display: { uiScale: "large", customX: null },
    });
    // Memory holds the document as stored, over the defaults.
    const now = store.current()!;
    expect(now.hotkeys.manual_record_toggle).toBe("Ctrl+Alt+K");
    expect(now.general.exitOnClose).toBe(true);
    expect(now.general.rankDisplay).toBe("valve");
    expect(changes).toBe(3);
  });

  it("a change that is still on its way stays in memory while an earlier answer arrives", async () => {
    stored({});
    await store.load();
    const first = store.set("display", "uiScale", "small");
    const second = store.set("general", "rankDisplay", "pp");
    await first;
    expect(store.current()?.general.rankDisplay).toBe("pp");
    await second;
    expect(store.current()?.display.uiScale).toBe("small");
  });

  // As the program hands a stored document over: parsed JSON text, where
  // such names are members of their own.
  it("a stored document with members named like an object's machinery loads without them", async () => {
    stored(
      JSON.parse(
        '{"__proto__":null,"general":{"__proto__":{"polluted":true},"rankDisplay":"quillmarsh"},' +
          '"highlights":{"constructor":{"prototype":{"x":1}},"audioMixer":{"__proto__":{"game":1},"mic":0.5},' +
          '"filterPresets":[{"prototype":1,"name":"mine"}]},"prototype":{"a":1}}',
      ),
    );
    const read = await store.read();
    expect(read.ok).toBe(true);
    const document = (read as { document: Record<string, Record<string, unknown>> }).document;
    for (const object of [document, document.general, document.highlights, document.highlights.audioMixer])
      expect(Object.getPrototypeOf(object)).toBe(Object.prototype);
    expect(String(document)).toBe("[object Object]");
    expect("polluted" in document.general).toBe(false);
    expect(document.general.rankDisplay).toBe("quillmarsh");
    expect(Object.keys(document)).not.toContain("prototype");
    expect(Object.hasOwn(document.highlights, "constructor")).toBe(false);
    expect(document.highlights.audioMixer).toEqual({ mic: 0.5 });
    expect(document.highlights.filterPresets).toEqual([{ name: "mine" }]);
    expect(writes()).toEqual([]);
  });

  // The program refuses such a change; the document in memory keeps what a
  // refused change set, and must not have taken this one.
  it("a change named like an object's machinery never reaches the document in memory", async () => {
    stored({ general: { rankDisplay: "valve" } });
    await store.read();
    shell.fail("app_preferences_update", "invalid args `changes`");
    await store.change(JSON.parse('{"general":{"__proto__":{"polluted":true}},"__proto__":{"general":{}}}'));
    const document = store.current() as unknown as Record<string, Record<string, unknown>>;
    expect(Object.getPrototypeOf(document.general)).toBe(Object.prototype);
    expect("polluted" in document.general).toBe(false);
  });

  it("a stored document that is not an object reads as the defaults and nothing is written", async () => {
    stored("corrupt");
    expect((await store.load()).display.uiScale).toBe("medium");
    expect(writes()).toEqual([]);
  });

  it("a failed save keeps the value in memory and sends no change event", async () => {
    stored({});
    await store.load();
    shell.fail("app_preferences_update", "disk I/O error");
    expect(await store.set("display", "uiScale", "small")).toBe(false);
    expect(store.current()?.display.uiScale).toBe("small");
    expect(changes).toBe(0);
    expect(errors.mock.calls[0]).toEqual(["[UserPreferences] Error saving preferences:", "disk I/O error"]);
  });

  it("a failed read is no first start: it keeps nothing, writes nothing and opens no tour", async () => {
    stored({ general: { ftueCompleted: true } });
    shell.fail("app_setting_get", "database is locked");
    expect(await store.read()).toEqual({ ok: false, error: "database is locked" });
    expect(await store.load()).toEqual(store.defaults());
    expect(store.current()).toBeNull();
    expect(await store.isTourDue()).toBe(false);
    expect(errors.mock.calls[0]).toEqual(["[UserPreferences] Error loading preferences:", "database is locked"]);
    expect(writes()).toEqual([]);
    // Only a read that succeeded and found nothing is a first start.
    shell.reset();
    shell.keepPreferences(null);
    expect(await store.isTourDue()).toBe(true);
  });

  it("the tour flags write through one preference", async () => {
    stored(null);
    await store.markFtueCompleted();
    await store.resetFtue();
    expect(writes()).toEqual([{ general: { ftueCompleted: true } }, { general: { ftueCompleted: false } }]);
  });
});
