import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";

import { ClipGradeBadge, ClipScoreBreakdown } from "../src/components/ClipGradeBadge";
import { relativeDate, typeChips } from "../src/pages/highlights/card/cardText";
import { defaultFilters, DEFAULT_SORT } from "../src/pages/highlights/filters/clipFilters";
import { ClipGallery, type ClipGalleryProps } from "../src/pages/highlights/gallery/ClipGallery";
import { groupClips } from "../src/pages/highlights/gallery/grouping";
import { bulkDeleteMessage } from "../src/pages/highlights/gallery/ManageBar";
import { clipWindow, MatchEventCache } from "../src/pages/highlights/gallery/matchTimeline";
import { MatchEventsContext } from "../src/pages/highlights/gallery/MatchTimelineStrip";
import { storageFigure } from "../src/pages/highlights/gallery/storage";
import type { ClipItem } from "../src/services/notices";
import type { MatchEventRow, ScoreBreakdown } from "../src/services/types/clips";
import { fakeShellForEachTest, flush } from "./fakeShell";
import { clipItem, clipItems, DAY, HOUR, NOW } from "./fixtures/clips/records";
import { heroesById } from "./fixtures/heroes";

const shell = fakeShellForEachTest({ tearDown: () => vi.useRealTimers() });

const calls = (cmd: string) => shell.calls.filter((call) => call.cmd === cmd);
const cards = () => document.querySelectorAll(".clip-card");
const cardIds = () => Array.from(cards(), (card) => Number((card as HTMLElement).dataset.clipId));

function galleryProps(clips: ClipItem[], changes: Partial<ClipGalleryProps> = {}): ClipGalleryProps {
  return {
    clips,
    loading: false,
    heroesById: heroesById(),
    storage: storageFigure(clips, 20),
    sort: { ...DEFAULT_SORT },
    filters: defaultFilters(),
    filtersActive: false,
    viewMode: "grid",
    layout: "flat",
    selectedClipId: null,
    reelIds: new Set(),
    filterPanelOpen: false,
    onFilterPanelToggle: vi.fn(),
    onFilterPanelClose: vi.fn(),
    onViewModeChange: vi.fn(),
    onSelectClip: vi.fn(),
    onAddToEditor: vi.fn(),
    onClipDeleted: vi.fn(),
    onClipPatched: vi.fn(),
    onClipsDeleted: vi.fn(),
    ...changes,
  };
}

// A scroll area 500 px wide (three cards across) and 500 px high. Nothing
// is laid out here, so every row keeps its first guess: 190 px a row of
// cards, 40 px a group's header.
function scrollArea() {
  const area = document.querySelector(".clip-gallery__body") as HTMLElement;
  let top = 0;
  Object.defineProperty(area, "clientHeight", { configurable: true, get: () => 500 });
  Object.defineProperty(area, "clientWidth", { configurable: true, get: () => 500 });
  Object.defineProperty(area, "scrollTop", { configurable: true, get: () => top, set: (value) => (top = value) });
  return async (to?: number) => {
    if (to !== undefined) top = to;
    await act(async () => {
      fireEvent.scroll(area);
      await new Promise((resolve) => requestAnimationFrame(() => resolve(null)));
    });
  };
}

// The gallery drawn over that area, scrolled to its top. The area's width
// is read once it is known, so the gallery goes to the compact view and
// back before a test counts its rows: three across.
async function drawAtTop(clips: ClipItem[], changes: Partial<ClipGalleryProps> = {}) {
  const view = render(<ClipGallery {...galleryProps(clips, changes)} />);
  const scroll = scrollArea();
  view.rerender(<ClipGallery {...galleryProps(clips, { ...changes, viewMode: "compact" })} />);
  view.rerender(<ClipGallery {...galleryProps(clips, changes)} />);
  await scroll(0);
  return { view, scroll };
}

const rowsBox = () => document.querySelector(".clip-gallery__rows") as HTMLElement;
// The drawn rows in the list's order: index and top.
const drawnRows = () =>
  Array.from(document.querySelectorAll<HTMLElement>(".clip-gallery__row"), (row) => ({ index: Number(row.dataset.row), top: row.style.top }));

describe("drawing only the rows in view", () => {
  it("holds a few rows of a 20,000-clip library, with the room of the rest above and below, and starts again at the top after a new sort", async () => {
    const clips = clipItems(20_000);
    const { view, scroll } = await drawAtTop(clips);
    expect(cardIds()).toEqual(clips.slice(0, 12).map((clip) => clip.id));
    const rows = Math.ceil(20_000 / 3);
    expect(rowsBox().style.height).toBe(`${rows * 190}px`);
    expect(drawnRows()).toEqual([0, 1, 2, 3].map((index) => ({ index, top: `${index * 190}px` })));

    // 1,000 rows down: the rows from half a screen above to half a screen
    // below what it shows, each at its place.
    await scroll(190_000);
    const ids = cardIds();
    expect(ids[0]).toBe(clips[3 * 998].id);
    expect(ids).toHaveLength(3 * 6);
    expect(drawnRows()).toEqual([998, 999, 1000, 1001, 1002, 1003].map((index) => ({ index, top: `${index * 190}px` })));

    view.rerender(<ClipGallery {...galleryProps(clips, { sort: { sortBy: "duration", sortOrder: "desc" } })} />);
    await scroll();
    expect(document.querySelector<HTMLElement>(".clip-gallery__body")!.scrollTop).toBe(0);
    expect(cardIds()).toHaveLength(12);
    expect(drawnRows()[0]).toEqual({ index: 0, top: "0px" });
  });

  it("keeps the rows it has not drawn at the first measured pitch, and the row at the top of the view where it is when one above it is taller", async () => {
    // Rows as tall as this says once drawn (jsdom lays nothing out).
    const heights = new Map<number, number>();
    const measuredAs = vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      const height = this.dataset.row === undefined ? 0 : (heights.get(Number(this.dataset.row)) ?? 200);
      return { top: 0, left: 0, right: 0, bottom: height, width: 0, height, x: 0, y: 0, toJSON: () => ({}) };
    });
    const clips = clipItems(20_000);
    const { scroll } = await drawAtTop(clips);
    // The first rows measure 200: every row not drawn yet is placed at 200.
    const rows = Math.ceil(20_000 / 3);
    expect(rowsBox().style.height).toBe(`${rows * 200}px`);
    // Row 950 at the top of the view; row 949 above it, drawn, turns out
    // 300 tall: the view follows row 950 down by the 100 it moved.
    heights.set(949, 300);
    await scroll(950 * 200);
    const area = document.querySelector<HTMLElement>(".clip-gallery__body")!;
    expect(area.scrollTop).toBe(950 * 200 + 100);
    expect(drawnRows().find((row) => row.index === 950)?.top).toBe(`${950 * 200 + 100}px`);
    // And a taller row drawn later moves none of the rows never drawn.
    heights.set(2000, 260);
    await scroll(2000 * 200 + 100);
    expect(drawnRows().find((row) => row.index === 3000)).toBeUndefined();
    expect(rowsBox().style.height).toBe(`${rows * 200 + 100 + 60}px`);
    measuredAs.mockRestore();
  });

  it("in the grouped layout draws a group's header with its first rows and its later rows without it", async () => {
    const clips = clipItems(90, (id) => ({ match_id: String(Math.ceil(id / 30)) }));
    const { scroll } = await drawAtTop(clips, { layout: "grouped" });
    // Header 40, then rows of 190: the first group's header and four rows.
    const groups = () => {
      const out: { match: string; header: boolean; cards: number }[] = [];
      for (const row of document.querySelectorAll<HTMLElement>(".clip-gallery__row")) {
        const match = row.dataset.group!.slice("m:".length);
        if (out.at(-1)?.match !== match) out.push({ match, header: false, cards: 0 });
        out.at(-1)!.header ||= !!row.querySelector(".clip-group__header");
        out.at(-1)!.cards += row.querySelectorAll(".clip-card").length;
      }
      return out;
    };
    expect(groups()).toEqual([{ match: "1", header: true, cards: 12 }]);
    // Near the second group (its header 1,955 px down, the first group's
    // last row 205 px with the group's end): the first one's last two
    // rows, then the second's header and four rows.
    await scroll(1900);
    expect(groups()).toEqual([{ match: "1", header: false, cards: 3 * 2 }, { match: "2", header: true, cards: 3 * 4 }]);
    expect(drawnRows()[0].top).toBe(`${40 + 8 * 190}px`);
  });
});

describe("grouping", () => {
  it("keeps the list's match order, puts clips without a match last, and orders clips within a match", () => {
    const clips = [
      clipItem(1, { match_id: "B", match_offset_s: null }),
      clipItem(2, { match_id: null }),
      clipItem(3, { match_id: "A", match_offset_s: 50 }),
      clipItem(4, { match_id: "B", match_offset_s: 300 }),
      clipItem(5, { match_id: "B", match_offset_s: 20 }),
      clipItem(6, { match_id: "" }),
    ];
    const groups = groupClips(clips);
    expect(groups.map((group) => group.matchId)).toEqual(["B", "A", null]);
    expect(groups[0].clips.map((clip) => clip.id)).toEqual([5, 4, 1]);
    expect(groups[2].clips.map((clip) => clip.id)).toEqual([6, 2]);
  });

  it("heads each group with its heroes, mode, date, count and size, and gives the other clips no strip", async () => {
    const cache = new MatchEventCache(async () => [{ kind: "kill", slot: 1, clock: 65, offset_ms: 5000 }]);
    const clips = [
      clipItem(1, { match_id: "7", hero_id: 1, match_mode: "Ranked", created_at: NOW - 30 * HOUR }),
      clipItem(2, { match_id: "7", hero_id: 6, file_size_bytes: 1_234_000_000 }),
      clipItem(3, { match_id: null, hero_id: 2 }),
    ];
    const heroes = heroesById();
    heroes[1] = { ...heroes[1], images: { icon_hero_card: "https://assets.test/inferno.png" } };
    heroes[6] = { ...heroes[6], images: { icon_hero_card: "https://assets.test/abrams.png" } };
    render(
      <MatchEventsContext.Provider value={cache}>
        <ClipGallery {...galleryProps(clips, { layout: "grouped", heroesById: heroes })} />
      </MatchEventsContext.Provider>,
    );
    await act(flush);
    const [match, other] = Array.from(document.querySelectorAll<HTMLElement>(".clip-group"));
    expect(within(match).getByText("Match 7")).toBeTruthy();
    expect(match.querySelector(".clip-group__names")?.textContent).toBe("Infernus · Abrams");
    expect(match.querySelector(".clip-group__mode")?.textContent).toBe("Ranked");
    expect(match.querySelector(".clip-group__count")?.textContent).toBe("2 clips · 1.26 GB");
    expect(match.querySelectorAll(".match-strip__marker")).toHaveLength(1);
    expect(match.querySelector(".match-strip__marker")?.getAttribute("title")).toBe("Kill · 1:05");
    expect(within(other).getByText("Other clips")).toBeTruthy();
    expect(other.querySelector(".match-strip")).toBeNull();
    expect(other.querySelector(".clip-group__mode")).toBeNull();
  });
});

describe("match strip", () => {
  const events: MatchEventRow[] = [
    { kind: "kill", slot: 1, clock: 60, offset_ms: 63_000 },
    { kind: "kill", slot: 1, clock: 65, offset_ms: 68_400 },
    { kind: "death", slot: 1, clock: 100, offset_ms: 125_000 },
    { kind: "assist", slot: 1, clock: 140, offset_ms: 140_000 },
    { kind: "kill", slot: 1, clock: 150, offset_ms: 160_000 },
  ];

  it.each([
    ["the clip's own offset", { match_offset_s: 120, duration_s: 20 }, { start: 120_000, end: 140_000 }],
    ["events lined up with the match", { events: [{ type: "kill", timestamp: 3 }, { type: "kill", timestamp: 8 }], duration_s: 12 }, { start: 60_000, end: 72_000 }],
    ["too few events agreeing", { events: [{ type: "kill", timestamp: 3 }, { type: "assist", timestamp: 4 }, { type: "parry", timestamp: 5 }], duration_s: 12 }, null],
    ["no duration", { match_offset_s: 120, duration_s: null }, null],
    ["no kind of its first event in the match", { events: [{ type: "ult", timestamp: 1 }], duration_s: 5 }, null],
    ["a start before the recording, held at 0", { events: [{ type: "kill", timestamp: 70 }], duration_s: 90 }, { start: 0, end: 83_000 }],
  ])("places a clip by %s", (_, fields, expected) => {
    expect(clipWindow(clipItem(1, { match_offset_s: null, ...fields }), events)).toEqual(expected);
  });

  it("lights the events inside the selected clip's window, asks once per match and tries again after a failure", async () => {
    let asked = 0;
    let fail = true;
    const cache = new MatchEventCache(async () => {
      asked += 1;
      if (fail) throw "match events unavailable";
      return events;
    });
    const clips = [clipItem(1, { match_id: "9", match_offset_s: 120, duration_s: 20 }), clipItem(2, { match_id: "9" })];
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const view = render(
      <MatchEventsContext.Provider value={cache}>
        <ClipGallery {...galleryProps(clips, { layout: "grouped", selectedClipId: 1 })} />
      </MatchEventsContext.Provider>,
    );
    await act(flush);
    expect(document.querySelector(".match-strip")).toBeNull();
    expect(errors).toHaveBeenCalledWith("[ClipGallery] match events failed:", "match events unavailable");
    view.unmount();
    fail = false;
    const again = () => (
      <MatchEventsContext.Provider value={cache}>
        <ClipGallery {...galleryProps(clips, { layout: "grouped", selectedClipId: 1 })} />
        <ClipGallery {...galleryProps(clips, { layout: "grouped" })} />
      </MatchEventsContext.Provider>
    );
    render(again());
    await act(flush);
    expect(asked).toBe(2);
    const [selected] = Array.from(document.querySelectorAll<HTMLElement>(".match-strip"));
    const lit = Array.from(selected.querySelectorAll<HTMLElement>(".match-strip__marker"), (marker) => marker.dataset.lit);
    expect(lit).toEqual(["false", "false", "true", "true", "false"]);
    expect(selected.querySelector<HTMLElement>(".match-strip__window")?.style.left).toBe(`${(120_000 / (160_000 * 1.02)) * 100}%`);
  });
});

describe("storage", () => {
  it.each([
    [4.5e6, "is-fine", null, "4.5 MB / 20 GB"],
    [2e6, "is-fine", null, "2 MB / 20 GB"],
    [15.9e9, "is-fine", null, "15.9 / 20 GB"],
    [16.5e9, "is-almost", "Storage almost full. Oldest clips will be removed at the limit.", "16.5 / 20 GB"],
    [20e9, "is-full", "Storage full. Oldest clips are being removed to make room.", "20.0 / 20 GB"],
  ])("%d bytes of 20 GB", (bytes, level, tip, text) => {
    const clips = [clipItem(1, { file_size_bytes: bytes })];
    render(<ClipGallery {...galleryProps([], { storage: storageFigure(clips, 20) })} />);
    const indicator = document.querySelector(".storage-indicator") as HTMLElement;
    expect(indicator.classList.contains(level)).toBe(true);
    expect(indicator.getAttribute("title")).toBe(tip);
    expect(indicator.textContent).toBe(text);
    expect((indicator.querySelector(".storage-indicator__fill") as HTMLElement).style.width).toBe(`${Math.min(1, bytes / 20e9) * 100}%`);
  });

  it("has no ratio without a quota", () => {
    expect(storageFigure([clipItem(1)], 0).ratio).toBe(0);
  });
});

describe("manage mode", () => {
  it("deletes only the ticked clips that are shown, and counts every tick in the question", async () => {
    const library = clipItems(5, (id) => ({ pinned: id === 2 || id === 4, file_size_bytes: 1e9 }));
    const props = galleryProps(library);
    shell.answer("clip_delete_bulk", 3);
    const view = render(<ClipGallery {...props} />);
    fireEvent.click(screen.getByRole("button", { name: "Manage clips (multi-select)" }));
    fireEvent.click(screen.getByLabelText("Select all (5)"));
    expect(screen.getByText("5 selected · 5.00 GB")).toBeTruthy();
    // A filter now hides two of the ticked clips.
    const shown = library.filter((clip) => clip.id !== 2 && clip.id !== 3);
    view.rerender(<ClipGallery {...props} clips={shown} />);
    fireEvent.click(screen.getByRole("button", { name: "Delete 5" }));
    const dialog = screen.getByRole("alertdialog");
    expect(dialog.textContent).toContain("Delete 5 clips (3.00 GB), including 1 favourited clip? This cannot be undone.");
    fireEvent.click(within(dialog).getByRole("button", { name: "Delete" }));
    await act(flush);
    expect(calls("clip_delete_bulk").map((call) => call.args)).toEqual([{ ids: [1, 4, 5] }]);
    expect(props.onClipsDeleted).toHaveBeenCalledWith([1, 4, 5], 3);
    expect(screen.queryByText(/selected/)).toBeNull();
  });

  it("keeps everything when the bulk delete fails, and a card click only ticks", async () => {
    const props = galleryProps(clipItems(3));
    shell.fail("clip_delete_bulk", "database is locked");
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    render(<ClipGallery {...props} />);
    fireEvent.click(screen.getByRole("button", { name: "Manage clips (multi-select)" }));
    fireEvent.click(cards()[1]);
    fireEvent.keyDown(cards()[2], { key: " " });
    expect(props.onSelectClip).not.toHaveBeenCalled();
    expect(screen.getByText(/^2 selected · 50 MB$/)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Delete 2" }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Delete" }));
    await act(flush);
    expect(errors).toHaveBeenCalledWith("[ClipGallery] bulk delete failed:", "database is locked");
    expect(props.onClipsDeleted).not.toHaveBeenCalled();
    expect(screen.getByText(/^2 selected/)).toBeTruthy();
    expect(screen.getByRole("button", { name: "Delete 2" })).toBeTruthy();
  });

  it("ticks a whole match from its header", () => {
    const clips = clipItems(4, (id) => ({ match_id: id <= 3 ? "A" : "B" }));
    render(<ClipGallery {...galleryProps(clips, { layout: "grouped" })} />);
    fireEvent.click(screen.getByRole("button", { name: "Manage clips (multi-select)" }));
    const [first] = screen.getAllByLabelText("Select this match's clips") as HTMLInputElement[];
    fireEvent.click(document.querySelectorAll(".clip-card__tick")[1]);
    expect(first.indeterminate).toBe(true);
    fireEvent.click(first);
    expect(screen.getByText(/^3 selected/)).toBeTruthy();
    fireEvent.click(screen.getAllByLabelText("Deselect this match's clips")[0]);
    expect(screen.getByText(/^0 selected/)).toBeTruthy();
  });
});

// As the program scores two kills the game reported in one reading.
const doubleKill: ScoreBreakdown = {
  factors: [{ key: "kill", label: "Kills", detail: "2 × 100", points: 200 }, { key: "multikill", label: "Double kill", points: 75 }],
  base: 275, multiplier: 1, modifiers: [], total: 275,
};

describe("card text", () => {
  const kinds = (...types: string[]) => types.map((type, index) => ({ type, timestamp: index }));
  it.each([
    ["three kills", kinds("kill", "kill", "kill"), "kill", "grid", ["Triple kill"]],
    ["two assists", kinds("assist", "assist"), "assist", "grid", ["Assist ×2"]],
    ["kill, assist, kill", kinds("kill", "assist", "kill"), "kill", "grid", ["Double kill", "Assist"]],
    ["one kill marker of a double kill the score counts", kinds("kill"), "kill", "grid", ["Double kill"], doubleKill],
    ["six kills", kinds("kill", "kill", "kill", "kill", "kill", "kill"), "kill", "grid", ["Penta+ kill"]],
    ["seven mixed in a grid", kinds("kill", "death", "assist", "ult", "parry", "burst", "rejuv"), "kill", "grid", ["Kill", "Death", "Assist", "Ult", "Parry", "+2"]],
    ["seven mixed in a list", kinds("kill", "death", "assist", "ult", "parry", "burst", "rejuv"), "kill", "compact", ["Kill", "Death", "Assist", "Ult", "+3"]],
    ["no events, a parry clip", [], "parry", "grid", ["Parry"]],
    ["unlabelled events fall back to the clip's type", kinds("headshot"), "manual", "grid", ["Manual"]],
    ["a match recording", kinds("kill"), "match", "grid", []],
  ])("%s", (_, events, eventType, mode, texts, breakdown?: ScoreBreakdown) => {
    const chips = typeChips(clipItem(1, { events, event_type: eventType, impact_breakdown: breakdown }), mode === "grid" ? 5 : 4);
    expect(chips.map((chip) => chip.text)).toEqual(texts);
  });

  it.each([
    [NOW - 2 * HOUR, "Today"],
    [NOW - 30 * HOUR, "Yesterday"],
    [NOW - 3 * DAY, "3 days ago"],
    [NOW - 8 * DAY, new Date(NOW - 8 * DAY).toLocaleDateString("en-GB")],
    [0, ""],
  ])("a clip made at %d reads %j", (time, text) => {
    expect(relativeDate(time, NOW, "en-GB")).toBe(text);
  });

  it("words the bulk question by its counts", () => {
    expect(bulkDeleteMessage(1, 0, 0)).toBe("Delete 1 clip? This cannot be undone.");
    expect(bulkDeleteMessage(2, 2.5e9, 2)).toBe("Delete 2 clips (2.50 GB), including 2 favourited clips? This cannot be undone.");
  });
});

describe("states", () => {
  it("shows the rejection of the library's read, not the empty text", () => {
    const onRetry = vi.fn();
    render(<ClipGallery {...galleryProps([], { error: "clip store unavailable: disk I/O error", onRetry })} />);
    expect(screen.getByRole("alert").textContent).toContain("clip store unavailable: disk I/O error");
    expect(screen.queryByText("No Clips Found")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    expect(onRetry).toHaveBeenCalled();
  });

  it.each([
    [false, "Capture some highlights during your matches and they will appear here."],
    [true, "No clips match your filters. Try different filters or capture some highlights!"],
  ])("an empty list with filters active %s", (active, text) => {
    render(<ClipGallery {...galleryProps([], { filtersActive: active })} />);
    expect(screen.getByText("No Clips Found")).toBeTruthy();
    expect(screen.getByText(text)).toBeTruthy();
    expect(document.querySelector(".gallery-header__dot") !== null).toBe(active);
  });

  it("collapses from a header click, closing the filter panel, but not from its controls", () => {
    const props = galleryProps(clipItems(2), { filterPanelOpen: true });
    render(<ClipGallery {...props} />);
    fireEvent.click(screen.getByRole("button", { name: "List view" }));
    expect(props.onViewModeChange).toHaveBeenCalledWith("compact");
    expect(document.querySelector(".clip-gallery.is-collapsed")).toBeNull();
    fireEvent.click(screen.getByText("Clips"));
    expect(document.querySelector(".clip-gallery.is-collapsed")).not.toBeNull();
    expect(props.onFilterPanelClose).toHaveBeenCalled();
  });
});

// One card over a clip it owns, as the page would patch it.
function CardHost({ initial, onSelect = vi.fn() }: { initial: ClipItem; onSelect?: (id: number) => void }) {
  const [clips, setClips] = useState([initial]);
  return (
    <ClipGallery
      {...galleryProps(clips)}
      onSelectClip={onSelect}
      onClipPatched={(id, patch) => setClips((list) => list.map((clip) => (clip.id === id ? { ...clip, ...patch } : clip)))}
      onClipDeleted={(id) => setClips((list) => list.filter((clip) => clip.id !== id))}
    />
  );
}

describe("clip card", () => {
  // A grid card makes its actions when the pointer comes to it.
  const pointAt = () => fireEvent.pointerEnter(cards()[0]);
  const rename = async (text: string) => {
    fireEvent.click(screen.getByRole("button", { name: "Rename" }));
    const field = screen.getByRole("textbox", { name: "Clip title" }) as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: text } });
    fireEvent.keyDown(field, { key: "Enter" });
    fireEvent.blur(field);
    await act(flush);
  };

  it("renames: trimmed and cut to 80, unchanged sends nothing, spaces clear it back to the hero's name", async () => {
    render(<CardHost initial={clipItem(7, { title: "Old", hero_id: 15 })} />);
    pointAt();
    await rename("  Old  ");
    expect(calls("clip_rename")).toHaveLength(0);
    await rename(`  ${"x".repeat(90)}`);
    expect(calls("clip_rename").at(-1)?.args).toEqual({ id: 7, title: "x".repeat(80) });
    await rename("   ");
    expect(calls("clip_rename").at(-1)?.args).toEqual({ id: 7, title: null });
    expect(document.querySelector(".clip-card__name")?.textContent).toBe("Bebop");
  });

  it("Escape leaves the title as it was, and a refused rename puts the old title back", async () => {
    shell.fail("clip_rename", "clip store unavailable");
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    render(<CardHost initial={clipItem(7, { title: "Old" })} />);
    pointAt();
    fireEvent.click(screen.getByRole("button", { name: "Rename" }));
    fireEvent.keyDown(screen.getByRole("textbox", { name: "Clip title" }), { key: "Escape" });
    expect(calls("clip_rename")).toHaveLength(0);
    await rename("New");
    expect(errors).toHaveBeenCalledWith("[ClipCard] rename failed:", "clip store unavailable");
    expect(document.querySelector(".clip-card__name")?.textContent).toBe("Old");
  });

  it("favourites at once and puts the star back when the program refuses", async () => {
    let answer: (ok: boolean) => void = () => {};
    shell.answer("clip_set_pinned", () => new Promise((resolve, reject) => (answer = (ok) => (ok ? resolve(null) : reject("locked")))));
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(<CardHost initial={clipItem(3)} />);
    pointAt();
    fireEvent.click(screen.getByRole("button", { name: "Favourite" }));
    expect(screen.getByRole("button", { name: "Favourited" })).toBeTruthy();
    expect(document.querySelector(".clip-card.is-favourited")).not.toBeNull();
    await act(async () => answer(false));
    expect(screen.getByRole("button", { name: "Favourite" })).toBeTruthy();
    expect(calls("clip_set_pinned").map((call) => call.args)).toEqual([{ id: 3, pinned: true }]);
  });

  it("selects on a click or Enter, never from its actions, and copies where the program can", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const onSelect = vi.fn();
    render(<CardHost initial={clipItem(4)} onSelect={onSelect} />);
    pointAt();
    fireEvent.click(screen.getByRole("button", { name: "Folder" }));
    fireEvent.click(screen.getByRole("button", { name: "Copy" }));
    expect(onSelect).not.toHaveBeenCalled();
    expect(calls("clip_show_in_folder").map((call) => call.args)).toEqual([{ id: 4 }]);
    await act(async () => {});
    expect(screen.getByRole("button", { name: "Copied" }).getAttribute("title")).toBe("Copied. Paste into Discord");
    await act(async () => vi.advanceTimersByTime(1500));
    expect(screen.getByRole("button", { name: "Copy" })).toBeTruthy();
    fireEvent.keyDown(cards()[0], { key: "Enter" });
    fireEvent.click(cards()[0]);
    expect(onSelect.mock.calls).toEqual([[4], [4]]);
  });

  it("offers no Copy where the program cannot put a file on the clipboard", () => {
    Object.defineProperty(shell, "platform", { value: "macos" });
    render(<CardHost initial={clipItem(4)} />);
    pointAt();
    expect(screen.queryByRole("button", { name: "Folder" })).not.toBeNull();
    expect(screen.queryByRole("button", { name: "Copy" })).toBeNull();
  });

  it("deletes only after the question, and stays when the delete fails", async () => {
    shell.fail("clip_delete", "clip file busy");
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(<CardHost initial={clipItem(5)} />);
    pointAt();
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    const dialog = screen.getByRole("alertdialog");
    expect(dialog.textContent).toContain("Are you sure you want to delete this clip? This action cannot be undone.");
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(calls("clip_delete")).toHaveLength(0);
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Delete" }));
    await act(flush);
    expect(calls("clip_delete").map((call) => call.args)).toEqual([{ id: 5 }]);
    expect(cards()).toHaveLength(1);
    shell.answer("clip_delete", null);
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Delete" }));
    await act(flush);
    expect(cards()).toHaveLength(0);
  });

  it("in the grid makes its actions once the pointer or the focus comes to it; in the list it has them from the start", () => {
    const clips = [clipItem(1), clipItem(2)];
    const view = render(<ClipGallery {...galleryProps(clips)} />);
    const actionsOf = (index: number) => cards()[index].querySelectorAll(".clip-action").length;
    expect([actionsOf(0), actionsOf(1)]).toEqual([0, 0]);
    fireEvent.pointerEnter(cards()[0]);
    fireEvent.focus(cards()[1]);
    expect([actionsOf(0), actionsOf(1)]).toEqual([6, 6]);
    // The focus in the card draws them (the pointer's hover is the
    // stylesheet's), until it leaves the card.
    expect(cards()[1].classList.contains("has-focus")).toBe(true);
    fireEvent.blur(cards()[1], { relatedTarget: cards()[1].querySelector(".clip-action") });
    expect(cards()[1].classList.contains("has-focus")).toBe(true);
    fireEvent.blur(cards()[1], { relatedTarget: cards()[0] });
    expect(cards()[1].classList.contains("has-focus")).toBe(false);
    view.rerender(<ClipGallery {...galleryProps(clips, { viewMode: "compact" })} />);
    expect(Array.from(cards(), (_, index) => actionsOf(index))).toEqual([6, 6]);
  });

  it("shows its grade, and the timeline button turns to Added once in the reel", () => {
    const clip = clipItem(6, { impact_score: 1234 });
    const props = galleryProps([clip], { viewMode: "compact", reelIds: new Set([6]) });
    render(<ClipGallery {...props} />);
    const card = cards()[0] as HTMLElement;
    expect(card.classList.contains("grade-juicy")).toBe(true);
    expect(card.dataset.gradeRank).toBe("3");
    expect(screen.getByLabelText("Juicy clip, 1,234 points")).toBeTruthy();
    const added = screen.getByRole("button", { name: "Added" }) as HTMLButtonElement;
    expect(added.disabled).toBe(true);
    expect(added.title).toBe("Already in the editor timeline");
    expect(screen.getByText("In Timeline")).toBeTruthy();
  });
});

describe("clip grade badge", () => {
  it("shows the score's breakdown on hover after 80 ms", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const breakdown = {
      factors: [
        { key: "kill", label: "Kills", detail: "x2", points: 1200 },
        { key: "death", label: "Death", points: -150 },
      ],
      modifiers: [{ key: "streak", label: "Streak", factor: 1.25 }, { key: "solo", label: "Solo", factor: 0.8 }],
      base: 1050,
      multiplier: 1,
      total: 1312,
    };
    render(<ClipGradeBadge clip={clipItem(1, { impact_score: 1312, impact_breakdown: breakdown })} />);
    fireEvent.mouseEnter(screen.getByLabelText("Juicy clip, 1,312 points").parentElement!);
    expect(screen.queryByRole("tooltip")).toBeNull();
    await act(async () => vi.advanceTimersByTime(80));
    const tip = screen.getByRole("tooltip");
    expect(tip.querySelector(".clip-score__head")?.textContent).toBe("Juicy1,312pts");
    expect(Array.from(tip.querySelectorAll("li"), (line) => line.textContent)).toEqual(["Killsx2+1,200", "Death-150", "Streak×1.25", "Solo×0.8"]);
    expect(tip.querySelectorAll(".is-negative")).toHaveLength(2);
  });

  // A breakdown as the program writes it, without factors.
  const bare = { factors: [], base: 500, multiplier: 1, modifiers: [], total: 500 };
  it.each([
    [bare, "Scored on impact. No factor detail saved.", []],
    [{ ...bare, multiplier: 1.5, multiplier_label: "Clutch" }, "Scored on impact. No factor detail saved.", ["Clutch×1.5"]],
    [{ ...bare, multiplier: 1, multiplier_label: "Clutch" }, "Scored on impact. No factor detail saved.", []],
  ])("a breakdown of %j", (breakdown, none, lines) => {
    render(<ClipScoreBreakdown clip={clipItem(1, { impact_score: 500, impact_breakdown: breakdown })} />);
    expect(screen.getByText(none)).toBeTruthy();
    expect(Array.from(document.querySelectorAll("li"), (line) => line.textContent)).toEqual(lines);
  });

  it("is absent below the lowest grade", () => {
    const view = render(<ClipGradeBadge clip={clipItem(1, { impact_score: 119 })} />);
    expect(view.container.innerHTML).toBe("");
  });
});

describe("card order", () => {
  it("flat layout keeps the page's order", () => {
    const clips = [clipItem(3), clipItem(1), clipItem(2)];
    render(<ClipGallery {...galleryProps(clips)} />);
    expect(cardIds()).toEqual([3, 1, 2]);
  });
});
