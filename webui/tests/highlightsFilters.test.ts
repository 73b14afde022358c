import { describe, expect, it } from "vitest";

import {
  applyFilters,
  defaultFilters,
  EVENT_TYPE_OPTIONS,
  filtersActive,
  gameModeOptions,
  heroOptions,
  SORT_OPTIONS,
  sortClips,
  type ClipFilters,
  type SortKey,
} from "../src/pages/highlights/filters/clipFilters";
import { modeLabel } from "../src/services/notices";
import { allState, toggleAll, toggleOption } from "../src/pages/highlights/filters/multiChoice";
import { loadedState, presetEdited, readPresets, withPresetSaved } from "../src/pages/highlights/filters/presets";
import { clipItem } from "./fixtures/clips/records";
import { HEROES, heroesById } from "./fixtures/heroes";

const ids = (clips: { id: unknown }[]) => clips.map((clip) => clip.id);
const filtered = (changes: Partial<ClipFilters>) => ids(applyFilters(LIBRARY, { ...defaultFilters(), ...changes }));

// Newest first, as the library arrives.
const LIBRARY = [
  clipItem(1, { event_type: "kill", events: [{ type: "death", timestamp: 1 }], hero_id: 1, impact_score: 1600, pinned: true }),
  clipItem(2, { event_type: "death", events: [{ type: "kill", timestamp: 1 }], hero_id: 2, impact_score: 90, game_mode: "StreetBrawl" }),
  clipItem(3, { event_type: "assist", hero_id: 6, impact_score: null, match_mode: "Ranked" }),
  clipItem(4, { event_type: "match", hero_id: 1, impact_score: 400, game_mode: null }),
  clipItem(5, { event_type: "kill", hero_id: 15, impact_score: 120, pinned: true, match_mode: "HeroLabs" }),
];

describe("filtering", () => {
  it.each([
    ["the main event type, not the event list", { eventTypes: ["kill"] }, [1, 5]],
    ["a type only in an event list", { eventTypes: ["death"] }, [2]],
    ["hero ids", { heroIds: [1, 15] }, [1, 4, 5]],
    ["mode labels", { gameModes: ["Street Brawl", "Ranked"] }, [2, 3]],
    ["a clip without a mode under no label", { gameModes: ["Standard"] }, [1]],
    ["favourites only", { nonFavourited: false }, [1, 5]],
    ["not favourited only", { favourited: false }, [2, 3, 4]],
    ["neither favourite state", { favourited: false, nonFavourited: false }, []],
    ["unrated: no score or one below every grade", { grades: ["unrated"] }, [2, 3]],
    ["grades", { grades: ["godlike", "impressive"] }, [1, 5]],
    ["an empty list matches nothing", { heroIds: [] }, []],
    ["steps together", { eventTypes: ["kill", "match"], heroIds: [1], grades: ["excellent"] }, [4]],
  ])("by %s", (_, changes, expected) => {
    expect(filtered(changes)).toEqual(expected);
  });

  it("counts as active when any list is set or a favourite flag is off", () => {
    expect(filtersActive(defaultFilters())).toBe(false);
    expect(filtersActive({ ...defaultFilters(), gameModes: [] })).toBe(true);
    expect(filtersActive({ ...defaultFilters(), favourited: false })).toBe(true);
  });
});

describe("mode labels", () => {
  it.each([
    [{ gameMode: "Normal", matchMode: "Ranked" }, "Ranked"],
    [{ gameMode: "Normal", matchMode: "Unranked" }, "Standard"],
    [{ gameMode: "Normal", matchMode: "CoopBot" }, "Co-op Bots"],
    [{ gameMode: "Normal", matchMode: "Tournament" }, "Standard"],
    [{ gameMode: "Normal", matchMode: "constructor" }, "Standard"],
    [{ gameMode: "StreetBrawl", matchMode: "Ranked" }, "Street Brawl"],
    [{ gameMode: "Sandbox", matchMode: null }, "Sandbox"],
    [{ gameMode: { match_mode: "HeroLabs", name: "x" }, matchMode: null }, "HeroLabs"],
    [{ gameMode: { game_mode: "Normal" }, matchMode: "PrivateLobby" }, "Private Lobby"],
    [{ gameMode: {}, matchMode: null }, "Unknown"],
    [{ gameMode: null, matchMode: "Ranked" }, null],
  ])("%j reads %j", (clip, label) => {
    expect(modeLabel(clip)).toBe(label);
  });

  it("offers the three fixed modes, then the library's in first-seen order", () => {
    expect(gameModeOptions(LIBRARY).map((option) => option.label)).toEqual(["Standard", "Ranked", "Street Brawl", "Hero Labs"]);
  });
});

describe("sorting", () => {
  // Ties on every key: the stable sort keeps the library's order among them.
  const tied = [
    clipItem(1, { duration_s: 10, impact_score: 500, file_size_bytes: 30, hero_id: 2 }),
    clipItem(2, { duration_s: 20, impact_score: null, file_size_bytes: 10, hero_id: 1 }),
    clipItem(3, { duration_s: 10, impact_score: 500, file_size_bytes: 30, hero_id: 6 }),
    clipItem(4, { duration_s: null, impact_score: 0, file_size_bytes: null, hero_id: 999 }),
  ];
  it.each([
    ["timestamp_desc", [1, 2, 3, 4]],
    ["timestamp_asc", [4, 3, 2, 1]],
    ["duration_desc", [2, 1, 3, 4]],
    ["duration_asc", [4, 1, 3, 2]],
    ["score_desc", [1, 3, 2, 4]],
    ["size_desc", [1, 3, 2, 4]],
    ["size_asc", [4, 2, 1, 3]],
    // Unknown hero 999 has no name and sorts first; Abrams, Infernus, Seven.
    ["hero_asc", [4, 3, 2, 1]],
  ])("%s", (value, expected) => {
    const option = SORT_OPTIONS.find((entry) => entry.value === value)!;
    expect(ids(sortClips(tied, option, heroesById()))).toEqual(expected);
  });

  it("puts the newer of two clips of one hero first in both directions", () => {
    const clips = [clipItem(2, { hero_id: 6 }), clipItem(1, { hero_id: 6 }), clipItem(3, { hero_id: 1 })].reverse();
    expect(ids(sortClips(clips, { sortBy: "hero", sortOrder: "asc" }, heroesById()))).toEqual([1, 2, 3]);
    expect(ids(sortClips(clips, { sortBy: "hero", sortOrder: "desc" }, heroesById()))).toEqual([3, 1, 2]);
  });

  it("compares hero names in the locale's order", () => {
    const names = { 1: { id: 1, name: "émile" }, 2: { id: 2, name: "Zed" }, 3: { id: 3, name: "abe" } };
    const clips = [clipItem(1, { hero_id: 2 }), clipItem(2, { hero_id: 1 }), clipItem(3, { hero_id: 3 })];
    expect(ids(sortClips(clips, { sortBy: "hero", sortOrder: "asc" }, names, new Intl.Collator("en")))).toEqual([3, 2, 1]);
  });

  it("sorts by time when the key names no sort", () => {
    const clips = [clipItem(2), clipItem(1)];
    expect(ids(sortClips(clips, { sortBy: "bogus" as SortKey, sortOrder: "desc" }, {}))).toEqual([1, 2]);
  });

  it("lists the playable heroes and every hero of the library by name", () => {
    const library = [clipItem(1, { hero_id: 61 }), clipItem(2, { hero_id: 4242 })];
    const names = heroOptions(HEROES, library, heroesById()).map((option) => option.label);
    expect(names).toEqual(["Abrams", "Bebop", "Grey Talon", "Infernus", "Raven", "Seven", "Tester", "The Doorman"]);
  });
});

describe("multi-choice sections", () => {
  const types = EVENT_TYPE_OPTIONS.map((option) => option.value);
  it("unticking one option from all leaves the others; ticking it back stores null", () => {
    const withoutKills = toggleOption(null, "kill", types);
    expect(withoutKills).toHaveLength(8);
    expect(withoutKills).not.toContain("kill");
    expect(allState(withoutKills)).toBe("some");
    expect(toggleOption(withoutKills, "kill", types)).toBeNull();
  });

  it("the all-option lifts the restriction or empties the list", () => {
    expect(toggleAll(null)).toEqual([]);
    expect(toggleAll(["kill"])).toBeNull();
    expect(allState([])).toBe("none");
    expect(allState(null)).toBe("all");
  });
});

describe("presets", () => {
  const fifty = "A".repeat(50);
  it("reads stored presets strictly", () => {
    const presets = readPresets([
      { name: `  ${fifty}  `, filters: { heroIds: ["12", 15, 2.5], grades: ["juicy", "legendary", "unrated"] }, sortBy: "score", sortOrder: "sideways" },
      { name: fifty.slice(0, 40) + "B", filters: {} },
      { name: "   " },
      { name: 7 },
      "not a preset",
      { name: "Modes", filters: { gameModes: ["Ranked", 3], eventTypes: "kill", favourited: 0, nonFavourited: false }, sortOrder: "asc" },
    ]);
    expect(presets.map((preset) => preset.name)).toEqual(["A".repeat(40), "Modes"]);
    expect(presets[0].filters.heroIds).toEqual([15]);
    expect(presets[0].filters.grades).toEqual(["juicy", "unrated"]);
    expect(presets[0].sortBy).toBe("score");
    expect(presets[0].sortOrder).toBeUndefined();
    expect(presets[1].filters).toEqual({
      eventTypes: null,
      grades: null,
      heroIds: null,
      gameModes: ["Ranked"],
      favourited: true,
      nonFavourited: false,
    });
    expect(readPresets({ name: "x" })).toEqual([]);
  });

  it("saving replaces a preset of the same name and goes last", () => {
    const filters = { ...defaultFilters(), eventTypes: ["kill"] };
    const first = withPresetSaved([], "Kills", filters, { sortBy: "score", sortOrder: "desc" });
    const second = withPresetSaved(first, "Other", defaultFilters(), { sortBy: "timestamp", sortOrder: "desc" });
    const again = withPresetSaved(second, "Kills", defaultFilters(), { sortBy: "size", sortOrder: "asc" });
    expect(again.map((preset) => preset.name)).toEqual(["Other", "Kills"]);
    expect(again[1]).toMatchObject({ sortBy: "size", sortOrder: "asc", filters: defaultFilters() });
    filters.eventTypes.push("death");
    expect(first[0].filters.eventTypes).toEqual(["kill"]);
  });

  it("loading takes the sort only when the preset names a known one", () => {
    const current = { sortBy: "duration", sortOrder: "asc" } as const;
    const [plain, bogus] = readPresets([
      { name: "Plain", filters: { eventTypes: ["kill"] } },
      { name: "Bogus", filters: {}, sortBy: "__proto__", sortOrder: "desc" },
    ]);
    expect(loadedState(plain, current)).toEqual({ filters: { ...defaultFilters(), eventTypes: ["kill"] }, sort: current });
    expect(loadedState(bogus, current).sort).toEqual({ sortBy: "duration", sortOrder: "desc" });
  });

  it("marks a loaded preset edited by its filters, and by a sort only when it has one", () => {
    const [plain] = readPresets([{ name: "Plain", filters: { eventTypes: ["kill", "assist"] } }]);
    const sorted = withPresetSaved([], "Sorted", plain.filters, { sortBy: "score", sortOrder: "desc" })[0];
    const loaded = { ...defaultFilters(), eventTypes: ["assist", "kill"] };
    expect(presetEdited(plain, loaded, { sortBy: "size", sortOrder: "asc" })).toBe(false);
    expect(presetEdited(sorted, loaded, { sortBy: "size", sortOrder: "asc" })).toBe(true);
    expect(presetEdited(sorted, loaded, { sortBy: "score", sortOrder: "desc" })).toBe(false);
    expect(presetEdited(plain, { ...loaded, favourited: false }, { sortBy: "size", sortOrder: "asc" })).toBe(true);
  });
});
