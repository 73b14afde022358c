import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { PREFS_CHANGED_EVENT, PreferenceStore, mergePreferences, verdictMode } from "../src/services/prefs";
import type { Preferences } from "../src/services/types";
import { type FakeShell, installFakeShell, removeFakeShell } from "./fakeShell";

let shell: FakeShell;
let store: PreferenceStore;
let errors: ReturnType<typeof vi.spyOn>;
let changes: number;
const onChange = () => (changes += 1);
beforeEach(() => {
  shell = installFakeShell();
  store = new PreferenceStore();
  errors = vi.spyOn(console, "error").mockImplementation(() => {});
  changes = 0;
  window.addEventListener(PREFS_CHANGED_EVENT, onChange);
});
afterEach(() => {
  window.removeEventListener(PREFS_CHANGED_EVENT, onChange);
  errors.mockRestore();
  removeFakeShell();
});

const stored = (value: unknown) => shell.answer("app_setting_get", (args: Record<string, unknown> | undefined) =>
  args?.key === "preferences" ? value : null);
const writes = () => shell.calls.filter((c) => c.cmd === "app_setting_set").map((c) => c.args?.value as Preferences);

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
  it("loads once, then answers from memory until forced", async () => {
    stored({ general: { ftueCompleted: true } });
    const first = await store.load();
    expect(await store.load()).toBe(first);
    expect(await store.isFtueCompleted()).toBe(true);
    expect(shell.calls.filter((c) => c.cmd === "app_setting_get")).toHaveLength(1);
    await store.load(true);
    expect(shell.calls.filter((c) => c.cmd === "app_setting_get")).toHaveLength(2);
  });

  it("with nothing stored the first change stores the whole document of defaults", async () => {
    expect(await store.set("general", "ftueCompleted", true)).toBe(true);
    const expected = store.defaults();
    expected.general.ftueCompleted = true;
    expect(writes()).toEqual([expected]);
    expect(changes).toBe(1);
  });

  it("a stored document that is not an object is left alone until a save", async () => {
    stored("corrupt");
    expect((await store.load()).display.uiScale).toBe("medium");
    expect(writes()).toEqual([]);
  });

  it("an extra key and a null section survive; a set in a null section makes a fresh one", async () => {
    stored({ general: { extra: "kept" }, social: null });
    await store.set("display", "uiScale", "large");
    await store.set("social", "discordRichPresence", true);
    const last = writes().at(-1)!;
    expect(last.general.extra).toBe("kept");
    expect(last.display.uiScale).toBe("large");
    expect(last.social).toEqual({ discordRichPresence: true });
  });

  it("updateSection lays the partial object over the section", async () => {
    stored({ hotkeys: { toggle_overlay: "F9" } });
    await store.updateSection("hotkeys", { manual_record_toggle: "F10" });
    expect(writes()[0].hotkeys).toEqual({ toggle_overlay: "F9", manual_record_toggle: "F10" });
  });

  it("a failed save keeps the value in memory and sends no change event", async () => {
    shell.fail("app_setting_set", "disk I/O error");
    expect(await store.set("display", "uiScale", "small")).toBe(false);
    expect(store.current()?.display.uiScale).toBe("small");
    expect(changes).toBe(0);
    expect(errors.mock.calls[0]).toEqual(["[UserPreferences] Error saving preferences:", "disk I/O error"]);
  });

  it("a failed load keeps the defaults in memory", async () => {
    shell.fail("app_setting_get", "no store");
    expect(await store.load()).toEqual(store.defaults());
    expect(errors.mock.calls[0]).toEqual(["[UserPreferences] Error loading preferences:", "no store"]);
  });

  it("the tour flags write through one preference", async () => {
    await store.markFtueCompleted();
    expect(writes().at(-1)!.general.ftueCompleted).toBe(true);
    await store.resetFtue();
    expect(writes().at(-1)!.general.ftueCompleted).toBe(false);
  });
});
