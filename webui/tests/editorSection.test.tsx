// The clip editor inside the highlights page, over a fake shell and media
// elements whose clock the test moves: previewing, marking with the keys,
// segment playback running on into the next reel clip, the keys a control
// keeps, the autosaved project, the mixer and its stored levels, and the
// export followed through its events.
import { act, fireEvent, screen, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { HighlightsPage } from "../src/pages/highlights/HighlightsPage";
import { EDITOR_SHORTCUTS } from "../src/pages/settings/hotkeyText";
import { MediaUrlResolver } from "../src/pages/highlights/editor/mediaUrl";
import { HighlightsRun } from "../src/pages/highlights/useClipLibrary";
import { ToastProvider } from "../src/services/notices";
import { PreferenceStore } from "../src/services/prefs";
import type { ClipRecord } from "../src/services/types/clips";
import { advance, installFakeMedia, loadMetadata, mediaState, removeFakeMedia } from "./fakeMedia";
import { fakeShellForEachTest, flush } from "./fakeShell";
import { answerLibrary, clipRecord } from "./fixtures/clips/records";
import { mountWithProviders } from "./pageProviders";
import { videoConfig } from "./fixtures/replies";

const shell = fakeShellForEachTest({
  tearDown: () => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    removeFakeMedia();
  },
});
beforeEach(() => {
  shell.answer("capture_video_config", videoConfig({ quota_gb: 20 }));
  shell.answer("clip_backfill_meta", 0);
  shell.answer("clip_rescore", 0);
  installFakeMedia();
});

const calls = (cmd: string) => shell.calls.filter((call) => call.cmd === cmd);
const video = () => document.querySelector<HTMLVideoElement>(".editor-player__video")!;
const button = (name: string | RegExp) => screen.getByRole("button", { name });
const card = (id: number) => document.querySelector<HTMLElement>(`.clip-card[data-clip-id="${id}"]`)!;
// Presses a card's action: the pointer comes to the card, which makes its
// actions, then the press.
const pressOnCard = async (id: number, name: string) => {
  fireEvent.pointerEnter(card(id));
  await act(async () => fireEvent.click(within(card(id)).getByRole("button", { name })));
};
const blocks = () => Array.from(document.querySelectorAll<HTMLElement>(".timeline-block"), (block) => Number(block.dataset.clipId));
const key = (code: string, extra: KeyboardEventInit = {}, target: EventTarget = window) =>
  act(() => {
    target.dispatchEvent(new KeyboardEvent("keydown", { code, bubbles: true, cancelable: true, ...extra }));
  });
const storedHighlights = () => (shell.preferences as { highlights: Record<string, unknown> }).highlights;
// A click on the ruler `seconds` into the reel (the test's layout has no
// offsets: 20 px a second at zoom 1).
const clickRuler = (seconds: number) => act(() => fireEvent.click(document.querySelector(".editor-timeline__ruler")!, { clientX: seconds * 20 }));
// Plays `seconds` in frames of 50 ms.
async function play(seconds: number) {
  for (let i = 0; i < seconds * 20; i++)
    await act(async () => {
      advance(video(), 0.05);
      vi.advanceTimersByTime(50);
    });
}

async function mount(records: ClipRecord[], options: { project?: unknown; preferences?: Record<string, unknown> } = {}) {
  answerLibrary(shell, records);
  shell.answerMalformed("editor_project_load", options.project ?? null);
  const view = await mountWithProviders(
    shell,
    <MemoryRouter initialEntries={["/highlights"]}>
      <ToastProvider>
        <HighlightsPage run={new HighlightsRun()} preferences={new PreferenceStore()} />
      </ToastProvider>
    </MemoryRouter>,
    { settings: { preferences: { highlights: { galleryLayout: "flat", ...options.preferences } } } },
  );
  await act(flush);
  await act(flush);
  return view;
}

const twoClips = () => [clipRecord(1, { duration_s: 10 }), clipRecord(2, { duration_s: 4 })];

describe("previewing and editing", () => {
  it("previews a card and plays it, then marks two segments with I and O and plays them on into the next reel clip", async () => {
    await mount(twoClips());
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
    expect(screen.getByText("No Clip Selected")).toBeTruthy();
    await act(async () => fireEvent.click(card(1)));
    expect(video().getAttribute("src")).toBe(`qm-asset://localhost/${encodeURIComponent("/clips/clip_1.mp4")}`);
    expect(screen.getByRole("status").textContent).toContain("Loading clip…");
    await act(async () => loadMetadata(video(), 10));
    expect(mediaState(video()).paused).toBe(false);
    expect(screen.queryByText("Loading clip…")).toBeNull();
    expect(document.querySelector(".editor-controls__mode")?.textContent).toBe("Previewing · 1 of 2");

    // Into the reel, the second clip after it; back on the first, paused.
    await pressOnCard(1, "Timeline");
    await pressOnCard(2, "Timeline");
    expect(blocks()).toEqual([1, 2]);
    await act(async () => fireEvent.click(document.querySelector('.timeline-block[data-clip-id="1"]')!));
    await act(async () => loadMetadata(video(), 10));
    expect(mediaState(video()).paused).toBe(true);
    expect(document.querySelector(".editor-controls__mode")?.textContent).toBe("Editing · Clip 1 of 2");

    for (const [at, code] of [[1, "KeyI"], [3, "KeyO"], [6, "KeyI"], [8, "KeyO"]] as const) {
      clickRuler(at);
      expect(mediaState(video()).currentTime).toBe(at);
      key(code);
    }
    expect(document.querySelector(".editor-controls__status")?.textContent).toBe("2 segments");
    // Undo and redo by the keys.
    key("KeyZ", { ctrlKey: true });
    expect(document.querySelector(".editor-controls__status")?.textContent).toBe("Recording...");
    key("KeyZ", { ctrlKey: true, shiftKey: true });
    expect(document.querySelector(".editor-controls__status")?.textContent).toBe("2 segments");
    key("KeyZ", { ctrlKey: true });
    key("KeyY", { ctrlKey: true });
    expect(document.querySelector(".editor-controls__status")?.textContent).toBe("2 segments");
    // The button names the redo key the hotkeys page lists (Ctrl+Z / Y).
    expect(screen.getByLabelText("Redo (Ctrl+Y)")).toBeTruthy();
    expect(EDITOR_SHORTCUTS.find((row) => row.label === "Undo/Redo")?.keys).toBe("Ctrl+Z / Y");

    clickRuler(0);
    key("Space");
    const seen: number[] = [];
    for (let i = 0; i < 200 && blocks().length && document.querySelector(".timeline-block.is-selected")?.getAttribute("data-clip-id") === "1"; i++) {
      await play(0.05);
      seen.push(mediaState(video()).currentTime);
    }
    expect(seen.filter((t) => t > 3.1 && t < 5.9)).toEqual([]);
    expect(Math.max(...seen)).toBeGreaterThan(7.8);
    // The next reel clip is shown and plays on.
    expect(document.querySelector(".timeline-block.is-selected")?.getAttribute("data-clip-id")).toBe("2");
    await act(async () => loadMetadata(video(), 4));
    expect(video().getAttribute("src")).toContain("clip_2.mp4");
    expect(mediaState(video()).paused).toBe(false);
  });

  it("in a page too narrow for the editor, previews the card's clip and says how wide a window the editor needs", async () => {
    const box = HTMLElement.prototype.getBoundingClientRect;
    const spy = vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      const real = box.call(this);
      return this.classList.contains("highlights-page") ? ({ ...real, x: 0, y: 0, top: 0, left: 0, right: 620, bottom: 0, height: 0, width: 620 } as DOMRect) : real;
    });
    try {
      await mount(twoClips());
      expect(document.querySelector(".highlights-page")?.classList.contains("is-narrow")).toBe(true);
      expect(document.querySelector(".editor-section__room")?.textContent).toBe(
        `Editor Requires Larger WindowPlease increase your window size to use the clip editor.Minimum width: ${636 + innerWidth - 620}px`,
      );
      await act(async () => fireEvent.click(card(2)));
      expect(video().getAttribute("src")).toContain("clip_2.mp4");
      expect(screen.getByText("Clip Preview")).toBeTruthy();
      // Every card action is there; the reel it adds to waits for a wider window.
      await pressOnCard(1, "Timeline");
      expect(document.querySelector(".editor-timeline")).toBeNull();
      expect(screen.queryByRole("button", { name: "Export" })).toBeNull();
    } finally {
      spy.mockRestore();
    }
  });

  it("leaves every key to a dialog open over the page, and takes them back when it closes", async () => {
    await mount(twoClips());
    await pressOnCard(1, "Timeline");
    await pressOnCard(2, "Timeline");
    await act(async () => fireEvent.click(document.querySelector('.timeline-block[data-clip-id="1"]')!));
    await act(async () => loadMetadata(video(), 10));
    expect(mediaState(video()).paused).toBe(true);
    const editorKeysDidNothing = () => {
      expect(mediaState(video())).toMatchObject({ paused: true, muted: false, currentTime: 0 });
      expect(blocks()).toEqual([1, 2]);
    };
    const pressInDialog = (name: string) => {
      const dialog = screen.getByRole("alertdialog", { name });
      const focused = document.activeElement!;
      expect(dialog.contains(focused)).toBe(true);
      for (const code of ["Space", "Delete", "Backspace", "KeyM", "ArrowRight", "KeyI"]) key(code, {}, focused);
      editorKeysDidNothing();
      key("Escape", { key: "Escape" }, focused);
    };

    // The question over the ticked clips.
    await act(async () => fireEvent.click(button("Manage clips (multi-select)")));
    await act(async () => fireEvent.click(document.querySelector<HTMLElement>('.clip-card[data-clip-id="2"] .clip-card__tick')!));
    await act(async () => fireEvent.click(document.querySelector<HTMLElement>(".manage-bar__delete")!));
    pressInDialog("Delete Clips");
    await act(flush);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    await act(async () => fireEvent.click(within(document.querySelector<HTMLElement>(".manage-bar")!).getByRole("button", { name: "Cancel" })));

    // The question of one card.
    await pressOnCard(2, "Delete");
    pressInDialog("Delete Clip");
    await act(flush);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(calls("clip_delete")).toEqual([]);
    expect(calls("clip_delete_many")).toEqual([]);
    // Closed, the keys are the editor's again.
    key("Delete");
    expect(blocks()).toEqual([2]);
  });

  it("leaves a key to the field, slider or checkbox that has the focus", async () => {
    await mount(twoClips());
    await pressOnCard(1, "Timeline");
    await act(async () => loadMetadata(video(), 10));
    clickRuler(2);
    const zoom = screen.getByRole("slider", { name: "Zoom" });
    const field = document.body.appendChild(document.createElement("input"));
    const box = document.body.appendChild(Object.assign(document.createElement("input"), { type: "checkbox" }));
    for (const target of [zoom, field, box]) {
      key("ArrowLeft", {}, target);
      key("KeyI", {}, target);
      key("Space", {}, target);
    }
    expect(mediaState(video()).currentTime).toBe(2);
    expect(mediaState(video()).paused).toBe(true);
    expect(document.querySelector(".editor-controls__status")?.textContent).toBe("1 segment");
    // From the page itself they act.
    key("ArrowLeft", { shiftKey: true });
    expect(mediaState(video()).currentTime).toBe(0);
    key("KeyI");
    expect(document.querySelector(".editor-controls__status")?.textContent).toBe("Recording...");
  });

  it("says a clip could not be played, with its file name, instead of loading for ever", async () => {
    await mount(twoClips());
    await act(async () => fireEvent.click(card(2)));
    await act(async () => video().dispatchEvent(new Event("error")));
    expect(screen.getByRole("alert").textContent).toBe("This clip could not be playedclip_2.mp4");
  });
});

describe("the project", () => {
  it("loads a stored entry with backwards segments as the whole clip, and saves 400 ms after the last change in the clean form", async () => {
    await mount(twoClips(), { project: { clips: [{ clipId: 2, segments: [{ start: 3, end: 1 }] }, { clipId: 7, segments: [] }] } });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    expect(blocks()).toEqual([2]);
    expect(calls("editor_project_save")).toHaveLength(0);
    await pressOnCard(1, "Timeline");
    await act(async () => loadMetadata(video(), 10));
    await act(async () => vi.advanceTimersByTime(200));
    clickRuler(4 + 1);
    key("KeyI");
    await act(async () => vi.advanceTimersByTime(399));
    expect(calls("editor_project_save")).toHaveLength(0);
    await act(async () => vi.advanceTimersByTime(1));
    expect(calls("editor_project_save").map((call) => call.args?.project)).toEqual([
      { clips: [{ clipId: 2, segments: [{ start: 0, end: 4 }] }, { clipId: 1, segments: [] }] },
    ]);
  });

  it("opens the clip a \"?clipId\" link names, in preview", async () => {
    answerLibrary(shell, twoClips());
    await mountWithProviders(
      shell,
      <MemoryRouter initialEntries={["/highlights?clipId=2"]}>
        <ToastProvider>
          <HighlightsPage run={new HighlightsRun()} preferences={new PreferenceStore()} />
        </ToastProvider>
      </MemoryRouter>,
    );
    await act(flush);
    expect(video().getAttribute("src")).toContain("clip_2.mp4");
    expect(card(2).classList.contains("is-selected")).toBe(true);
  });
});

describe("the mixer", () => {
  const threeTracks = () => [
    clipRecord(3, { duration_s: 10, audio_tracks: ["Mix", "Game", "Mic"] }),
    clipRecord(4, { duration_s: 10, audio_tracks: ["Mix"] }),
  ];
  const tracksReply = {
    labels: ["Mix", "Game", "Mic"],
    tracks: [
      { index: 1, label: "Game", path: "/clips/tracks/clip_3_t1.m4a" },
      { index: 2, label: "Mic", path: "/clips/tracks/clip_3_t2.m4a" },
    ],
  };
  const audio = (label: string) => document.querySelector<HTMLAudioElement>(`audio[data-track="${label}"]`)!;

  it("plays a clip of the mix alone with its own sound and shows only Audio and the master", async () => {
    await mount(threeTracks());
    await act(async () => fireEvent.click(card(4)));
    await act(async () => loadMetadata(video(), 10));
    expect(calls("clip_audio_tracks")).toHaveLength(0);
    expect(screen.queryByRole("button", { name: /Audio/ })).toBeNull();
    expect(document.querySelector(".editor-mixer__title")?.textContent).toBe("Audio");
    expect(button("Mute (M)")).toBeTruthy();
    expect(mediaState(video()).muted).toBe(false);
    expect(document.querySelectorAll("audio")).toHaveLength(0);
  });

  it("plays separate tracks beside the muted video; solo silences the other, and Reset brings it back", async () => {
    shell.answer("clip_audio_tracks", tracksReply);
    await mount(threeTracks());
    await act(async () => fireEvent.click(card(3)));
    await act(flush);
    await act(async () => loadMetadata(video(), 10));
    for (const label of ["Game", "Mic"]) await act(async () => loadMetadata(audio(label), 10));
    expect(audio("Game").getAttribute("src")).toBe(`qm-asset://localhost/${encodeURIComponent("/clips/tracks/clip_3_t1.m4a")}`);
    expect(mediaState(video()).muted).toBe(true);
    expect(screen.getByTitle("Hide audio tracks").getAttribute("aria-expanded")).toBe("true");
    expect(screen.getByTitle("Hide audio tracks").textContent).toBe("Audio2 tracks");
    fireEvent.click(button("Solo Mic"));
    expect(mediaState(audio("Game")).volume).toBe(0);
    expect(mediaState(audio("Mic")).volume).toBe(1);
    expect(document.querySelector('.editor-mixer__strip[data-track="Game"]')?.classList.contains("is-silent")).toBe(true);
    // The master mutes every track and keeps the strips' values.
    key("KeyM");
    expect(mediaState(audio("Mic")).volume).toBe(0);
    expect(document.querySelector('.editor-mixer__strip[data-track="Mic"] .editor-mixer__gain')?.textContent).toBe("100%");
    key("KeyM");
    fireEvent.click(screen.getByRole("button", { name: "Reset" }));
    expect(mediaState(audio("Game")).volume).toBe(1);
  });

  // A busy software renderer, or a window out of sight, draws no frames
  // while the tracks are heard: their sync does not wait on one.
  it("keeps a track with the video while no frame is drawn", async () => {
    shell.answer("clip_audio_tracks", tracksReply);
    await mount(threeTracks());
    const frames = vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 1);
    await act(async () => fireEvent.click(card(3)));
    await act(flush);
    await act(async () => loadMetadata(video(), 10));
    for (const label of ["Game", "Mic"]) await act(async () => loadMetadata(audio(label), 10));
    expect(mediaState(video()).paused).toBe(false);
    mediaState(video()).currentTime = 4;
    mediaState(audio("Game")).currentTime = 3.6;
    await act(() => vi.waitFor(() => expect(mediaState(audio("Game")).currentTime).toBeCloseTo(4), { timeout: 5000 }));
    frames.mockRestore();
  });

  it("plays the shown clip's tracks when the track list of the clip shown before it answers later", async () => {
    let answerEarlier!: (reply: typeof tracksReply) => void;
    const earlier = new Promise<typeof tracksReply>((resolve) => (answerEarlier = resolve));
    const shownReply = {
      labels: ["Mix", "Game", "Mic"],
      tracks: [
        { index: 1, label: "Game", path: "/clips/tracks/clip_5_t1.m4a" },
        { index: 2, label: "Mic", path: "/clips/tracks/clip_5_t2.m4a" },
      ],
    };
    shell.answer("clip_audio_tracks", ({ id }) => (id === 3 ? earlier : shownReply));
    await mount([...threeTracks(), clipRecord(5, { duration_s: 10, audio_tracks: ["Mix", "Game", "Mic"] })]);
    await act(async () => fireEvent.click(card(3)));
    await act(async () => fireEvent.click(card(5)));
    await act(flush);
    await act(async () => answerEarlier(tracksReply));
    await act(flush);
    expect(calls("clip_audio_tracks").map((call) => call.args)).toEqual([{ id: 3 }, { id: 5 }]);
    expect(audio("Game").getAttribute("src")).toBe(`qm-asset://localhost/${encodeURIComponent("/clips/tracks/clip_5_t1.m4a")}`);
    expect(mediaState(video()).muted).toBe(true);
  });

  it("plays the recorded mix, with the warning, when the track list fails", async () => {
    shell.fail("clip_audio_tracks", "clip file not found: /clips/clip_3.mp4");
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await mount(threeTracks());
    await act(async () => fireEvent.click(card(3)));
    await act(flush);
    await act(async () => loadMetadata(video(), 10));
    expect(warn).toHaveBeenCalledWith("[EditorVideoPlayer] audio tracks unavailable, playing the recorded mix:", "clip file not found: /clips/clip_3.mp4");
    expect(mediaState(video()).muted).toBe(false);
    expect(document.querySelectorAll("audio")).toHaveLength(0);
  });

  it("stores the mixer and the volume 1000 ms after their last change", async () => {
    shell.answer("clip_audio_tracks", tracksReply);
    await mount(threeTracks(), { preferences: { playbackVolume: 0.5, audioMixer: { Game: { gain: 0.8 } } } });
    await act(async () => fireEvent.click(card(3)));
    await act(flush);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    await act(async () => loadMetadata(video(), 10));
    expect(screen.getByRole("slider", { name: "Volume" })).toHaveProperty("value", "0.5");
    expect(document.querySelector('.editor-mixer__strip[data-track="Game"] .editor-mixer__gain')?.textContent).toBe("80%");
    fireEvent.change(screen.getByRole("slider", { name: "Game gain" }), { target: { value: "0.3" } });
    await act(async () => vi.advanceTimersByTime(600));
    fireEvent.change(screen.getByRole("slider", { name: "Game gain" }), { target: { value: "0.2" } });
    fireEvent.change(screen.getByRole("slider", { name: "Volume" }), { target: { value: "0.7" } });
    await act(async () => vi.advanceTimersByTime(999));
    expect(calls("app_preferences_update")).toEqual([]);
    await act(async () => vi.advanceTimersByTime(1));
    expect(calls("app_preferences_update")).toHaveLength(2);
    expect(storedHighlights()).toMatchObject({ audioMixer: { Game: { gain: 0.2, muted: false } }, playbackVolume: 0.7 });
  });
});

describe("the export", () => {
  const estimate = { totalSecs: 14, rawBytes: 20e6, smallBytes: 8e6, smallestBytes: 3e6, sourceWidth: 1920, sourceHeight: 1080, sourceFps: 60, mixedSources: false, smallCapHeight: 1080, smallestCapHeight: 720, hardwareEncoder: "h264_nvenc" };

  async function openExport() {
    let answerEstimate: (value: unknown) => void = () => {};
    shell.answer("clip_export_estimate", () => new Promise((resolve) => (answerEstimate = resolve)));
    await mount(twoClips());
    await pressOnCard(1, "Timeline");
    await act(async () => loadMetadata(video(), 10));
    key("KeyS", { ctrlKey: true });
    const dialog = screen.getByRole("dialog", { name: "Export Video" });
    return { dialog, answerEstimate };
  }

  it("shows a loading mark until the estimate, then its sizes; cleans the name and follows only its own job", async () => {
    const { dialog, answerEstimate } = await openExport();
    expect(document.body.classList.contains("modal-open")).toBe(true);
    expect(within(dialog).getAllByLabelText("Estimating")).toHaveLength(3);
    await act(async () => answerEstimate(estimate));
    expect(within(dialog).getAllByRole("radio").map((card) => card.textContent)).toEqual([
      "Smallest~3 MB720p, quick to share",
      "Small~8 MB1080p, Discord friendly",
      "Source~20 MB1920×1080, as recorded",
    ]);
    // Hardware encoding is offered while the program names an encoder.
    expect(within(dialog).queryByText(/Hardware \(fast\) is not available/)).toBeNull();
    expect(calls("clip_export_estimate")[0].args?.spec).toEqual({
      clips: [{ filePath: "/clips/clip_1.mp4", segments: [{ start: 0, end: 10 }] }],
      filename: "estimate",
    });

    shell.answer("clip_export", "job-1");
    shell.answer("clip_export_cancel", null);
    const name = within(dialog).getByRole("textbox");
    fireEvent.change(name, { target: { value: " my/reel? " } });
    await act(async () => fireEvent.keyDown(name, { key: "Enter" }));
    expect(calls("clip_export")[0].args?.spec).toMatchObject({ filename: "my_reel_" });
    const bar = () => screen.getByRole("progressbar");
    await act(async () => shell.emit("export_progress", { jobId: "job-0", percent: 50 }));
    expect(bar().getAttribute("aria-valuenow")).toBe("0");
    await act(async () => shell.emit("export_progress", { jobId: "job-1", percent: 41.6 }));
    expect(bar().getAttribute("aria-valuenow")).toBe("42");
    expect(button("Export")).toHaveProperty("disabled", true);

    // Cancelled: the job is forgotten at once, its late end changes nothing.
    fireEvent.click(button("Cancel"));
    expect(calls("clip_export_cancel").map((call) => call.args)).toEqual([{ jobId: "job-1" }]);
    await act(async () => shell.emit("export_done", { jobId: "job-1", outputPath: "/c/exported/my_reel_.mp4" }));
    expect(screen.queryByText("Export Complete!")).toBeNull();
    expect(screen.queryByRole("progressbar")).toBeNull();
    expect(document.body.classList.contains("modal-open")).toBe(false);
  });

  it("offers one card for a reel every level weighs the same, and says why there is no hardware encoder", async () => {
    const { dialog, answerEstimate } = await openExport();
    await act(async () =>
      answerEstimate({ ...estimate, sourceWidth: 1280, sourceHeight: 720, rawBytes: 250_000, smallBytes: 250_000, smallestBytes: 250_000, hardwareEncoder: null }));
    expect(within(dialog).getAllByRole("radio").map((card) => card.textContent)).toEqual(["Source~0.25 MB1280×720, as recorded"]);
    expect(within(dialog).getByText("Hardware (fast) is not available: no hardware video encoder works on this machine, so exports use x264.")).toBeTruthy();
  });

  it("shows where the reel went and reads the library again; a failed job says so", async () => {
    const { dialog, answerEstimate } = await openExport();
    await act(async () => answerEstimate(estimate));
    shell.answer("clip_export", "job-2");
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Export" })));
    const lists = calls("clip_list_compact").length;
    await act(async () => shell.emit("export_done", { jobId: "job-2", outputPath: "/c/exported/reel.mp4" }));
    expect(screen.getByText("Export Complete!")).toBeTruthy();
    expect(screen.getByText("reel.mp4").getAttribute("title")).toBe("/c/exported/reel.mp4");
    // The folder by its name, the whole path on hover, beside Open Folder.
    const folder = screen.getByText("exported");
    expect(folder.getAttribute("title")).toBe("/c/exported");
    expect(folder.parentElement?.contains(button("Open Folder"))).toBe(true);
    expect(calls("clip_list_compact").length).toBe(lists + 1);
    shell.answer("capture_open_folder", null);
    fireEvent.click(button("Open Folder"));
    expect(calls("capture_open_folder").at(-1)?.args).toEqual({ kind: "exported" });
    fireEvent.click(button("Done"));
    expect(screen.queryByText("Export Complete!")).toBeNull();

    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    key("KeyS", { ctrlKey: true });
    shell.answer("clip_export", "job-3");
    await act(async () => fireEvent.click(within(screen.getByRole("dialog", { name: "Export Video" })).getByRole("button", { name: "Export" })));
    await act(async () => shell.emit("export_failed", { jobId: "job-3", error: "" }));
    expect(alert).toHaveBeenCalledWith("Export failed: unknown error");
    expect(error).toHaveBeenCalledWith("[EditorSection] Export failed:", "");
    shell.fail("clip_export", "Total export duration exceeds 30 minutes");
    key("KeyS", { ctrlKey: true });
    await act(async () => fireEvent.click(within(screen.getByRole("dialog", { name: "Export Video" })).getByRole("button", { name: "Export" })));
    expect(alert).toHaveBeenLastCalledWith("Export failed: Total export duration exceeds 30 minutes");
    expect(screen.queryByRole("progressbar")).toBeNull();
  });
});

describe("the media address", () => {
  it("takes a loopback base from the program and nothing else", async () => {
    shell.answer("media_base_url", "http://127.0.0.1:41234/abc123");
    const loopback = new MediaUrlResolver();
    await loopback.ready();
    expect(loopback.url("/clips/a b.mp4")).toBe("http://127.0.0.1:41234/abc123/%2Fclips%2Fa%20b.mp4");
    shell.answer("media_base_url", "https://media.example.test/x");
    const outside = new MediaUrlResolver();
    await outside.ready();
    expect(outside.url("/clips/a.mp4")).toBe(`qm-asset://localhost/${encodeURIComponent("/clips/a.mp4")}`);
    expect(calls("media_base_url")).toHaveLength(2);
    await outside.ready();
    expect(calls("media_base_url")).toHaveLength(2);
    expect(outside.url("")).toBeNull();
  });
});
