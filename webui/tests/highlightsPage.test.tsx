import { act, fireEvent, screen, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";

import type { EditorColumnProps } from "../src/pages/highlights/editorColumn";
import { editorRoom, HighlightsPage, pageLayout } from "../src/pages/highlights/HighlightsPage";
import { FIRST_PART, HighlightsRun, NEXT_PART, withArrival } from "../src/pages/highlights/useClipLibrary";
import { PRESET_WRITE_FAILED } from "../src/pages/highlights/useClipView";
import { toClipItem, ToastList, ToastProvider } from "../src/services/notices";
import { PreferenceStore } from "../src/services/prefs";
import type { ClipRecord } from "../src/services/types/clips";
import { fakeShellForEachTest, flush } from "./fakeShell";
import { answerLibrary, clipRecord, clipRecords, libraryPart, NOW } from "./fixtures/clips/records";
import { mountWithProviders } from "./pageProviders";
import { videoConfig } from "./fixtures/replies";

let run: HighlightsRun;
let preferences: PreferenceStore;
const shell = fakeShellForEachTest({
  tearDown: () => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  },
});
beforeEach(() => {
  shell.answer("capture_video_config", videoConfig({ quota_gb: 35, fps: 60 }));
  shell.answer("clip_backfill_meta", 0);
  shell.answer("clip_rescore", 0);
  run = new HighlightsRun();
  preferences = new PreferenceStore();
});

const calls = (cmd: string) => shell.calls.filter((call) => call.cmd === cmd);
const cardIds = () => Array.from(document.querySelectorAll<HTMLElement>(".clip-card"), (card) => Number(card.dataset.clipId));
const button = (name: string | RegExp) => screen.getByRole("button", { name });
const box = (name: string | RegExp) => screen.getByRole("checkbox", { name });
// The highlights members of each preferences write.
const written = () => shell.preferenceChanges().flatMap((changes) => (changes.highlights ? [changes.highlights] : []));

// What the editor column gets, for the tests to read and drive.
let editorProps: EditorColumnProps;
function EditorProbe(props: EditorColumnProps) {
  editorProps = props;
  return <div data-testid="editor">{props.previewClip ? `preview ${String(props.previewClip.id)}` : props.editor.mode}</div>;
}

// The page over whatever library the shell answers, with the toasts drawn
// when a test reads them. Flat unless a test stores another layout: the
// gallery then keeps the page's order.
async function mountPage({ stored = { highlights: { galleryLayout: "flat" } }, toasts = false }: { stored?: Record<string, unknown>; toasts?: boolean } = {}) {
  const view = await mountWithProviders(
    shell,
    <MemoryRouter initialEntries={["/highlights"]}>
      <ToastProvider>
        <HighlightsPage EditorColumn={EditorProbe} run={run} preferences={preferences} />
        {toasts && <ToastList />}
      </ToastProvider>
    </MemoryRouter>,
    { settings: { preferences: stored } },
  );
  await act(flush);
  return view;
}

async function mount(records: ClipRecord[] | (() => unknown), stored?: Record<string, unknown>) {
  answerLibrary(shell, records);
  return mountPage({ stored, toasts: true });
}

const openPanel = () => fireEvent.click(button("Filter, sort & view options"));

describe("the library", () => {
  it("loads the clips and the quota, and fills in old clips once per run", async () => {
    shell.answer("clip_backfill_meta", 2);
    let lists = 0;
    const view = await mount(() => (lists++ === 0 ? clipRecords(2) : clipRecords(3)));
    await act(flush);
    expect(document.querySelector("[data-route='/highlights']")).not.toBeNull();
    expect(document.querySelector(".storage-indicator__text")?.textContent).toBe("75 MB / 35 GB");
    expect(calls("clip_backfill_meta")).toHaveLength(1);
    expect(calls("clip_rescore")).toHaveLength(1);
    // The backfill changed two clips, so the library was read again.
    expect(cardIds()).toEqual([1, 2, 3]);
    view.unmount();
    await mount(clipRecords(3));
    expect(calls("clip_backfill_meta")).toHaveLength(1);
  });

  it("shows the rejection of its first read and recovers on Retry", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await mount(() => Promise.reject("clip store unavailable: database disk image is malformed"));
    expect(screen.getByRole("alert").textContent).toContain("database disk image is malformed");
    expect(screen.queryByText("No Clips Found")).toBeNull();
    expect(console.error).toHaveBeenCalledWith("[HighlightsPage] initial load failed:", "clip store unavailable: database disk image is malformed");
    answerLibrary(shell, clipRecords(1));
    await act(async () => fireEvent.click(button("Retry")));
    await act(flush);
    expect(cardIds()).toEqual([1]);
  });

  it("shows the first screen of a large library at once, counted whole, and reads the rest in parts after it", async () => {
    const library = clipRecords(FIRST_PART + NEXT_PART + 5);
    const later = FIRST_PART + 3;
    // The parts after the first wait until the test lets them go.
    const held: Array<() => void> = [];
    shell.answer("clip_list_compact", (args: Record<string, unknown> | undefined) =>
      args?.afterId == null ? libraryPart(library, args) : new Promise((resolve) => held.push(() => resolve(libraryPart(library, args)))),
    );
    await mountPage();
    const count = () => document.querySelector(".gallery-header__count")?.textContent;
    const firstScreen = cardIds();
    expect(firstScreen.length).toBeGreaterThan(0);
    expect(firstScreen).toEqual(library.slice(0, firstScreen.length).map((record) => record.id));
    expect(count()).toBe(`${library.length} clips`);
    expect(editorProps.loaded).toBe(false);
    // A clip of a later part saved again elsewhere while the rest is on its
    // way: the saved one stands, once.
    await act(async () => shell.emit("clip_saved", clipRecord(later, { title: "Renamed meanwhile", created_at: NOW + 1000 })));
    while (held.length > 0)
      await act(async () => {
        held.shift()!();
        await flush();
      });
    expect(calls("clip_list_compact").slice(-3).map((call) => call.args)).toEqual([
      { limit: FIRST_PART, afterCreatedAt: null, afterId: null },
      { limit: NEXT_PART, afterCreatedAt: library[FIRST_PART - 1].created_at, afterId: FIRST_PART },
      { limit: NEXT_PART, afterCreatedAt: library[FIRST_PART + NEXT_PART - 1].created_at, afterId: FIRST_PART + NEXT_PART },
    ]);
    expect(editorProps.loaded).toBe(true);
    expect(count()).toBe(`${library.length} clips`);
    expect(cardIds().slice(0, 3)).toEqual([later, 1, 2]);
    expect(document.querySelector(`[data-clip-id='${later}'] .clip-card__name`)?.textContent).toBe("Renamed meanwhile");
    expect(editorProps.previewCount).toBe(library.length);
  });

  it("puts an arriving clip first, in place of a listed clip of the same id", async () => {
    const listed = clipRecords(3).map((record) => toClipItem(record)!);
    expect(withArrival(listed, toClipItem(clipRecord(3, { title: "Again" }))!).map((clip) => [clip.id, clip.title])).toEqual([
      [3, "Again"],
      [1, null],
      [2, null],
    ]);
    await mount(clipRecords(3));
    await act(async () => shell.emit("clip_saved", clipRecord(3, { title: "Renamed elsewhere" })));
    expect(cardIds()).toEqual([1, 2, 3]);
    expect(document.querySelector("[data-clip-id='3'] .clip-card__name")?.textContent).toBe("Renamed elsewhere");
    await act(async () => shell.emit("clip_saved", clipRecord(9, { created_at: NOW + 1000 })));
    await act(async () => shell.emit("clip_saved", "not a clip"));
    expect(cardIds()).toEqual([9, 1, 2, 3]);
  });

  it("reads the library again when the program deleted fewer clips than were ticked", async () => {
    let lists = 0;
    await mount(() => (lists++ === 0 ? clipRecords(3) : clipRecords(3).filter((record) => record.id !== 1)));
    shell.answer("clip_delete_bulk", 1);
    fireEvent.click(button("Manage clips (multi-select)"));
    for (const tick of Array.from(document.querySelectorAll<HTMLElement>(".clip-card__tick")).slice(0, 2)) fireEvent.click(tick);
    fireEvent.click(button("Delete 2"));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Delete" }));
    await act(flush);
    await act(flush);
    // Clip 2 could not be deleted and comes back with the next read.
    expect(calls("clip_delete_bulk").map((call) => call.args)).toEqual([{ ids: [1, 2] }]);
    expect(cardIds()).toEqual([2, 3]);
  });

  it("shows the latest of two reloads when the earlier one answers last", async () => {
    const held: Array<() => void> = [];
    let lists = 0;
    await mount(() => {
      lists += 1;
      if (lists === 2) return new Promise((resolve) => held.push(() => resolve(clipRecords(3))));
      return lists === 1 ? clipRecords(3) : clipRecords(3).filter((record) => record.id !== 1);
    });
    expect(cardIds()).toEqual([1, 2, 3]);
    await act(async () => {
      const overtaken = editorProps.reloadLibrary();
      await editorProps.reloadLibrary();
      held.shift()!();
      await overtaken;
    });
    expect(cardIds()).toEqual([2, 3]);
  });

  it("stops listening when the page is left", async () => {
    const view = await mount(clipRecords(1));
    expect(shell.listenerCount("clip_saved")).toBe(1);
    view.unmount();
    expect(shell.listenerCount("clip_saved")).toBe(0);
  });

  it("reads no further part of the library, and fills in no old clips, once the page is left", async () => {
    const library = clipRecords(FIRST_PART + 2 * NEXT_PART + 5);
    const held: Array<() => void> = [];
    shell.answer("clip_list_compact", (args: Record<string, unknown> | undefined) =>
      args?.afterId == null ? libraryPart(library, args) : new Promise((resolve) => held.push(() => resolve(libraryPart(library, args)))),
    );
    const view = await mountPage();
    expect(held).toHaveLength(1);
    view.unmount();
    await act(async () => {
      held.shift()!();
      await flush();
    });
    expect(calls("clip_list_compact")).toHaveLength(2);
    expect(calls("clip_backfill_meta")).toHaveLength(0);
    expect(run.backfillStarted).toBe(false);
  });

  it.each([
    [1400, 1, "wide"],
    [1100, 1, "stacked"],
    [636, 1, "stacked"],
    [635, 1, "narrow"],
    [600, 1, "tiny"],
    [0, 1, "wide"],
    // Below the default window the scale is 0.75 (0.9 at the large size):
    // the editor's least width shrinks with it, the tower slot's does not.
    [517, 0.75, "tiny"],
    [800, 0.9, "stacked"],
    // A 1000 px window at the large size: the page area is 971 px at 0.9,
    // 955 px while the scale is still the default window's 1.2.
    [971, 0.9, "stacked"],
    [955, 1.2, "stacked"],
    [700, 1.5, "narrow"],
  ])("a page %d px wide at scale %d is laid out %s", (width, scale, layout) => {
    expect(pageLayout(width, scale)).toBe(layout);
  });

  it.each([
    // Editor 440 and 36 around it, scaled, with the tower slot's 160 beside.
    [700, 760, 1, { fits: true, windowMinimum: 0 }],
    [620, 700, 1, { fits: false, windowMinimum: 636 + 80 }],
    [700, 760, 1.5, { fits: false, windowMinimum: 874 + 60 }],
    // Without the tower slot, the editor alone.
    [500, 520, 1, { fits: true, windowMinimum: 0 }],
    [400, 420, 1, { fits: false, windowMinimum: 476 + 20 }],
  ])("a page %d px wide in a window of %d at scale %d has room %j", (width, windowWidth, scale, room) => {
    expect(editorRoom(width, windowWidth, scale)).toEqual(room);
  });
});

describe("the editor column", () => {
  // A grid card's actions, made once the pointer comes to the card.
  const actionOf = (index: number, name: string) => {
    const card = document.querySelectorAll<HTMLElement>(".clip-card")[index];
    fireEvent.pointerEnter(card);
    return within(card).getByRole("button", { name });
  };

  it("previews a selected clip, steps through the shown list with wrap-around, and adds clips to the reel", async () => {
    await mount(clipRecords(3));
    fireEvent.click(document.querySelectorAll(".clip-card")[2]);
    expect(screen.getByTestId("editor").textContent).toBe("preview 3");
    expect(editorProps.previewIndex).toBe(2);
    act(() => editorProps.stepPreview(1));
    expect(screen.getByTestId("editor").textContent).toBe("preview 1");
    act(() => editorProps.stepPreview(-1));
    expect(screen.getByTestId("editor").textContent).toBe("preview 3");
    fireEvent.click(actionOf(0, "Timeline"));
    expect(editorProps.editor).toMatchObject({ mode: "edit", clipId: 1 });
    expect(editorProps.reel.map((entry) => [entry.id, entry.segments])).toEqual([[1, [{ start: 0, end: 12 }]]]);
    expect(actionOf(0, "Added")).toBeTruthy();
  });

  it("drops a deleted clip from the reel", async () => {
    shell.answer("clip_delete", null);
    await mount(clipRecords(2));
    fireEvent.click(actionOf(1, "Timeline"));
    expect(editorProps.reel.map((entry) => entry.id)).toEqual([2]);
    fireEvent.click(actionOf(1, "Delete"));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Delete" }));
    await act(flush);
    expect(editorProps.reel).toEqual([]);
  });
});

describe("the filter panel", () => {
  const library = () => [
    clipRecord(1, { event_type: "kill" }),
    clipRecord(2, { event_type: "assist" }),
    clipRecord(3, { event_type: "death", game_mode: "Normal", match_mode: "Ranked" }),
  ];

  it("is a dialog: the focus moves in, Escape closes the pop-over then the panel, and the focus returns to the filter button", async () => {
    await mount(library());
    const filter = button("Filter, sort & view options");
    filter.focus();
    openPanel();
    const dialog = screen.getByRole("dialog", { name: "Filter, Sort & View" });
    expect(dialog.contains(document.activeElement)).toBe(true);
    fireEvent.click(button("Save preset"));
    expect(screen.getByRole("textbox", { name: "Preset name" })).toBeTruthy();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("textbox", { name: "Preset name" })).toBeNull();
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(filter);
  });

  it("narrows the gallery: unticking Kills half-ticks All Types, and unticking All Modes empties it with the hint", async () => {
    await mount(library());
    openPanel();
    fireEvent.click(box("Kills"));
    expect(box("All Types").getAttribute("aria-checked")).toBe("mixed");
    expect(box("Kills").getAttribute("aria-checked")).toBe("false");
    expect(cardIds()).toEqual([2, 3]);
    expect(document.querySelector(".gallery-header__dot")).not.toBeNull();
    fireEvent.click(box("Kills"));
    expect(box("All Types").getAttribute("aria-checked")).toBe("true");
    expect(cardIds()).toEqual([1, 2, 3]);
    fireEvent.click(box("All Modes"));
    expect(screen.getByText("No game mode is ticked, so no clips match. Tick some, or All Modes.")).toBeTruthy();
    expect(screen.getByText("No Clips Found")).toBeTruthy();
    fireEvent.click(box("Ranked"));
    expect(cardIds()).toEqual([3]);
    fireEvent.click(button("Clear filters"));
    expect(cardIds()).toEqual([1, 2, 3]);
    fireEvent.click(screen.getByRole("radio", { name: "Oldest first" }));
    expect(cardIds()).toEqual([3, 2, 1]);
  });

  it("stores the layout at once", async () => {
    await mount(library(), { highlights: { galleryLayout: "flat" } });
    expect(document.querySelectorAll(".clip-group")).toHaveLength(0);
    openPanel();
    expect(box("Group by match").getAttribute("aria-checked")).toBe("false");
    fireEvent.click(box("Group by match"));
    await act(flush);
    expect(written().at(-1)?.galleryLayout).toBe("grouped");
    expect(document.querySelectorAll(".clip-group")).toHaveLength(1);
  });

  it("saves, loads, marks and deletes presets", async () => {
    await mount(library(), { highlights: { galleryLayout: "flat", filterPresets: [{ name: "Deaths", filters: { eventTypes: ["death"] } }] } });
    openPanel();
    fireEvent.click(box("Kills"));
    fireEvent.click(button("Save preset"));
    const name = screen.getByRole("textbox", { name: "Preset name" });
    fireEvent.change(name, { target: { value: "  No kills  " } });
    fireEvent.keyDown(name, { key: "Enter" });
    await act(flush);
    expect(written().at(-1)?.filterPresets).toEqual([
      { name: "Deaths", filters: { eventTypes: ["death"], grades: null, heroIds: null, gameModes: null, favourited: true, nonFavourited: true } },
      {
        name: "No kills",
        filters: { eventTypes: ["assist", "death", "ult", "parry", "burst", "rejuv", "manual", "match"], grades: null, heroIds: null, gameModes: null, favourited: true, nonFavourited: true },
        sortBy: "timestamp",
        sortOrder: "desc",
      },
    ]);
    expect(screen.getByText("No kills")).toBeTruthy();
    fireEvent.click(screen.getByRole("radio", { name: "Highest score" }));
    expect(document.querySelector(".preset-bar__loaded")?.textContent).toBe("No kills (edited)");
    fireEvent.click(button("Save preset"));
    expect(button("Overwrite").getAttribute("title")).toBe("Replace the preset with this name");
    fireEvent.keyDown(document, { key: "Escape" });

    fireEvent.click(button("Load preset"));
    fireEvent.click(button("Deaths"));
    expect(cardIds()).toEqual([3]);
    // A preset without a sort keeps the current one and is not edited by it.
    expect((screen.getByRole("radio", { name: "Highest score" }) as HTMLInputElement).checked).toBe(true);
    expect(document.querySelector(".preset-bar__loaded")?.textContent).toBe("Deaths");

    fireEvent.click(button("Delete preset"));
    const dialog = screen.getByRole("alertdialog");
    expect(dialog.textContent).toContain('Delete the preset "Deaths"? Your clips are not affected.');
    fireEvent.click(within(dialog).getByRole("button", { name: "Delete" }));
    await act(flush);
    expect(document.querySelector(".preset-bar__loaded")?.textContent).toBe("None loaded");
    expect((written().at(-1)?.filterPresets as { name: string }[]).map((preset) => preset.name)).toEqual(["No kills"]);
  });

  it("keeps a preset the program refused to store, and says so", async () => {
    await mount(library());
    shell.fail("app_preferences_update", "database is locked");
    vi.spyOn(console, "error").mockImplementation(() => {});
    openPanel();
    fireEvent.click(button("Save preset"));
    fireEvent.change(screen.getByRole("textbox", { name: "Preset name" }), { target: { value: "Mine" } });
    fireEvent.click(button("Save"));
    await act(flush);
    await act(flush);
    expect(screen.getByRole("alert").textContent).toContain(PRESET_WRITE_FAILED);
    expect(console.error).toHaveBeenCalledWith("[HighlightsPage] preset save failed:", expect.anything());
    fireEvent.click(button("Load preset"));
    expect(button("Mine")).toBeTruthy();
  });

  it("closes when a clip is selected, and the editor is suspended while it is open", async () => {
    await mount(library());
    openPanel();
    expect(editorProps.suspended).toBe(true);
    fireEvent.click(document.querySelectorAll(".clip-card")[1]);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(editorProps.suspended).toBe(false);
  });
});

describe("repair", () => {
  it("shows Repairing… for at least 600 ms, then what it did, and a second run that found nothing", async () => {
    await mount(clipRecords(2));
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    shell.answer("clip_backfill_meta", 1);
    openPanel();
    await act(async () => fireEvent.click(button("Refresh & repair")));
    expect(button("Repairing…")).toHaveProperty("disabled", true);
    await act(async () => vi.advanceTimersByTime(599));
    expect(button("Repairing…")).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(1));
    expect(screen.getByRole("status", { name: "" }).textContent ?? "").toBe("1 clip repaired");
    expect(calls("clip_list_compact")).toHaveLength(2);
    shell.answer("clip_backfill_meta", 0);
    await act(async () => fireEvent.click(button("Refresh & repair")));
    await act(async () => vi.advanceTimersByTime(600));
    expect(document.querySelector(".filter-panel__note")?.textContent).toBe("Library checked, nothing needed repair");
    await act(async () => vi.advanceTimersByTime(5000));
    expect(document.querySelector(".filter-panel__note")?.textContent).toBe("");
  });

  it.each([
    [{ filled: 3, scored: 2 }, "3 clips repaired, 2 rescored"],
    [{ filled: 0, scored: 1 }, "1 rescored"],
    [{ error: "clip store unavailable" }, "Repair failed. Check the logs."],
  ])("%j reads %j", async (outcome, note) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await mount(clipRecords(1));
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    if ("error" in outcome) shell.fail("clip_rescore", outcome.error);
    else shell.answer("clip_backfill_meta", outcome.filled).answer("clip_rescore", outcome.scored);
    openPanel();
    await act(async () => fireEvent.click(button("Refresh & repair")));
    await act(async () => vi.advanceTimersByTime(600));
    expect(document.querySelector(".filter-panel__note")?.textContent).toBe(note);
  });
});
