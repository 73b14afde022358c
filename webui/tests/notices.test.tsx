import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { clipGrade } from "../src/services/notices/clipGrade";
import { toClipItem, toClipItems } from "../src/services/notices/clipItem";
import { clipNoticeContent } from "../src/services/notices/clipNotice";
import { clipSavedQueue } from "../src/services/notices/clipSavedQueue";
import { ClipSavedNotices } from "../src/services/notices/ClipSavedNotices";
import { ClosePrompt } from "../src/frame/ClosePrompt";
import { openModalCount } from "../src/services/notices/modalCounter";
import { RecordingErrorNotice } from "../src/services/notices/RecordingErrorNotice";
import {
  ToastList,
  ToastProvider,
  toastDuration,
  useActionError,
  useToast,
  type ToastApi,
} from "../src/services/notices/toast";
import { fakeShellForEachTest, flush } from "./fakeShell";

const shell = fakeShellForEachTest({
  tearDown: () => {
    clipSavedQueue.clear();
    vi.useRealTimers();
  },
});

let api: ToastApi;
function Grab() {
  api = useToast();
  return null;
}
const withToasts = () =>
  render(
    <ToastProvider>
      <Grab />
      <ToastList />
      <RecordingErrorNotice />
    </ToastProvider>,
  );

describe("toasts", () => {
  it.each([
    ["warning", undefined, 6000],
    ["warning", 1000, 1000],
    ["warning", 0, 6000],
    ["error", undefined, 8000],
    ["success", undefined, 4000],
    ["info", undefined, 5000],
    ["other", undefined, 5000],
  ])("a %s toast with duration %s lasts %i ms", (type, duration, ms) => {
    expect(toastDuration(type, duration)).toBe(ms);
  });

  it("removes a timed toast at its time and keeps a persistent one", async () => {
    vi.useFakeTimers();
    withToasts();
    act(() => {
      api.showWarning("soon gone");
      api.showInfo("stays", { persistent: true, title: "Pinned" });
    });
    expect(screen.getByRole("region", { name: "Notifications" }).textContent).toContain("soon gone");
    await act(() => vi.advanceTimersByTimeAsync(5999));
    expect(screen.queryByText("soon gone")).not.toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(screen.queryByText("soon gone")).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(60000));
    expect(screen.getByText("Pinned")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Dismiss notification" }));
    expect(screen.queryByRole("region")).toBeNull();
  });

  it("runs an action and keeps the toast when dismissOnClick is false", () => {
    withToasts();
    const clicks: string[] = [];
    act(() => {
      api.showInfo("keep", { action: { label: "Again", onClick: () => clicks.push("a"), dismissOnClick: false } });
      api.showInfo("go", { action: { label: "Once", onClick: () => clicks.push("b") } });
    });
    fireEvent.click(screen.getByRole("button", { name: "Again" }));
    fireEvent.click(screen.getByRole("button", { name: "Once" }));
    expect(clicks).toEqual(["a", "b"]);
    expect(screen.queryByText("keep")).not.toBeNull();
    expect(screen.queryByText("go")).toBeNull();
  });

  it("turns a rejected action into an error toast with its text", () => {
    let report: (error: unknown) => void = () => {};
    function Action() {
      report = useActionError();
      return null;
    }
    render(
      <ToastProvider>
        <Action />
        <ToastList />
      </ToastProvider>,
    );
    act(() => report("Clip file is missing on disk."));
    expect(screen.getByRole("alert").className).toContain("toast--error");
    expect(screen.getByRole("alert").textContent).toContain("Clip file is missing on disk.");
  });

  it("fails outside its provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Grab />)).toThrow("useToast must be used within a ToastProvider");
  });

  it("shows a capture error as a Recording error toast", async () => {
    withToasts();
    await act(flush);
    act(() => shell.emit("capture_error", "Could not start the recording"));
    const toast = screen.getByRole("alert");
    expect(toast.className).toContain("toast--error");
    expect(toast.textContent).toContain("Recording");
    expect(toast.textContent).toContain("Could not start the recording");
  });

  it("shows two capture errors in a row, on the one subscription of its mount", async () => {
    withToasts();
    await act(flush);
    // A subscription made again now would not hear the second error.
    shell.listenGate = new Promise(() => {});
    act(() => shell.emit("capture_error", "Encoder lost"));
    await act(flush);
    act(() => shell.emit("capture_error", "Disk full"));
    await act(flush);
    expect(screen.getAllByRole("alert").map((toast) => toast.querySelector(".toast__message")?.textContent)).toEqual([
      "Encoder lost",
      "Disk full",
    ]);
    expect(shell.listenerCount("capture_error")).toBe(1);
    const show = api.showError;
    act(() => api.dismissToast(api.toasts[0].id));
    expect(api.showError).toBe(show);
  });
});

describe("clip items and grades", () => {
  it("normalises a stored clip record", () => {
    const item = toClipItem({
      id: 4, match_id: "9", hero_id: 1, timestamp: 77, duration_s: 12, events: [{ type: "kill", timestamp: 3 }],
      pinned: 1, audio_tracks: "no",
    })!;
    expect(item).toMatchObject({
      id: 4, matchId: "9", heroId: 1, eventType: "manual", kind: "clip", timestamp: 77, duration: 12,
      thumbnailPath: null, impactScore: null, pinned: true, audioTracks: null,
      events: [{ type: "kill", timestamp: 3, offset: 3 }],
    });
    expect("filePath" in item).toBe(false);
    expect(toClipItem({ event_type: "match", created_at: 5, timestamp: 1, file_path: "/m.mp4" })).toMatchObject({
      kind: "match", timestamp: 5, filePath: "/m.mp4",
    });
    expect(toClipItem(null)).toBeNull();
    expect(toClipItems("x")).toEqual([]);
    expect(toClipItems([{ id: 1 }, null, 3])).toHaveLength(1);
  });

  it.each([
    [1500, "Godlike"],
    [1499, "Juicy"],
    [750, "Juicy"],
    [749, "Excellent"],
    [380, "Excellent"],
    [120, "Impressive"],
    [119, null],
    [Number.NaN, null],
    ["900", null],
  ])("score %s is graded %s", (score, label) => {
    expect(clipGrade(score)?.label ?? null).toBe(label);
  });
});

describe("saved-clip notices", () => {
  const heroes = { 7: { id: 7, name: "Haze", images: { icon_hero_card: "https://assets.test/haze.png" } } };
  const content = (record: Record<string, unknown>) => clipNoticeContent(toClipItem(record)!, heroes);

  it.each([
    [{ events: [{ type: "kill" }, { type: "kill" }, { type: "death" }] }, "HIGHLIGHT SAVED", ["DOUBLE KILL", "1 DEATH"]],
    [{ events: [{ type: "death" }] }, "CLIP SAVED", ["1 DEATH"]],
    [{ events: [{ type: "kill" }, { type: "assist" }] }, "HIGHLIGHT SAVED", ["1 KILL", "1 ASSIST"]],
    // One marker of two kills the score counts: the score's count and name.
    [{ events: [{ type: "kill" }], impact_breakdown: { factors: [{ key: "kill", label: "Kills", detail: "2 × 100", points: 200 },
      { key: "multikill", label: "Double kill", points: 75 }], base: 275, multiplier: 1, modifiers: [], total: 275 } },
      "HIGHLIGHT SAVED", ["DOUBLE KILL"]],
    [{ event_type: "parry", events: [] }, "HIGHLIGHT SAVED", ["1 PARRY"]],
    [{ hero_id: 7, events: [{ type: "rejuv" }, { type: "ult" }, { type: "ult" }, { type: "jump" }] }, "Haze HIGHLIGHT SAVED",
      ["1 REJUV SECURE", "2 ULTS"]],
    [{}, "CLIP SAVED", []],
  ])("titles %j as %s with chips %j", (record, title, chips) => {
    const made = content(record);
    expect(made.title).toBe(title);
    expect(made.chips.map((chip) => chip.text)).toEqual(chips);
  });

  it("shows points, grade, mode and duration, and pictures from the bridge or the hero", () => {
    const made = content({ impact_score: 800, duration_s: 65.9, game_mode: "Standard", thumbnail_path: "/c/t 1.jpg", hero_id: 7 });
    expect(made).toMatchObject({ points: "800 PTS", meta: "Standard · 1:05" });
    expect(made.grade?.label).toBe("Juicy");
    expect(made.picture).toEqual({ kind: "thumbnail", src: "qm-asset://localhost/%2Fc%2Ft%201.jpg" });
    expect(content({ hero_id: 7, duration_s: 0, match_mode: { name: "Brawl" } })).toMatchObject({
      meta: "Brawl", points: null, grade: null, picture: { kind: "hero", src: "https://assets.test/haze.png" },
    });
    // The game's mode names read as players say them, as in the gallery.
    expect(content({ game_mode: "StreetBrawl", duration_s: 30 }).meta).toBe("Street Brawl · 0:30");
    expect(content({ game_mode: "Normal", match_mode: "Ranked" }).meta).toBe("Ranked");
  });

  it("keeps the six newest of seven and ignores match recordings", async () => {
    render(<ClipSavedNotices />);
    await act(flush);
    expect(shell.listenerCount("clip_saved")).toBe(1);
    act(() => {
      shell.emit("clip_saved", { id: 99, event_type: "match" });
      for (let id = 1; id <= 7; id += 1) shell.emit("clip_saved", { id, event_type: "kill" });
    });
    expect(clipSavedQueue.current().map((entry) => entry.item.id)).toEqual([2, 3, 4, 5, 6, 7]);
    cleanup();
    expect(shell.listenerCount("clip_saved")).toBe(0);
  });

  it("shows each notice for 5000 ms of unhovered time, then the next; the close button empties the queue", async () => {
    vi.useFakeTimers();
    render(<ClipSavedNotices />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    act(() => {
      for (let id = 1; id <= 3; id += 1) shell.emit("clip_saved", { id, event_type: "kill", impact_score: id * 100 });
    });
    const notice = () => screen.getByRole("status");
    expect(notice().textContent).toContain("100 PTS");
    await act(() => vi.advanceTimersByTimeAsync(2000));
    fireEvent.mouseEnter(notice());
    await act(() => vi.advanceTimersByTimeAsync(10000));
    expect(notice().textContent).toContain("100 PTS");
    fireEvent.mouseLeave(notice());
    await act(() => vi.advanceTimersByTimeAsync(2990));
    expect(notice().textContent).toContain("100 PTS");
    await act(() => vi.advanceTimersByTimeAsync(20));
    // The exit animation is not played here, so the notice leaves at once.
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(notice().textContent).toContain("200 PTS");
    fireEvent.click(screen.getByRole("button", { name: "Dismiss highlight notifications" }));
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(screen.queryByRole("status")).toBeNull();
    expect(clipSavedQueue.current()).toEqual([]);
  });
});

describe("close prompt", () => {
  const show = async () => {
    render(<ClosePrompt />);
    await act(flush);
    act(() => shell.emit("close_prompt", null));
    return screen.getByRole("alertdialog", { name: "Close Quillmarsh Rarivuzaz?" });
  };

  it("hides on Escape and on a backdrop press without sending anything", async () => {
    const dialog = await show();
    expect(document.activeElement?.textContent).toBe("Close to tray");
    expect(document.body.classList.contains("modal-open")).toBe(true);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(document.body.classList.contains("modal-open")).toBe(false);
    act(() => shell.emit("close_prompt", null));
    fireEvent.mouseDown(screen.getByRole("alertdialog"));
    expect(screen.queryByRole("alertdialog")).not.toBeNull();
    fireEvent.mouseDown(screen.getByRole("alertdialog").parentElement!);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(dialog).toBeTruthy();
    expect(shell.calls.some((c) => c.cmd === "window_close_choice")).toBe(false);
  });

  it("sends the choice with the remembered box, which survives hiding", async () => {
    shell.fail("window_close_choice", "gone");
    await show();
    fireEvent.click(screen.getByRole("checkbox", { name: "Remember my preference" }));
    fireEvent.keyDown(document, { key: "Escape" });
    act(() => shell.emit("close_prompt", null));
    expect((screen.getByRole("checkbox") as HTMLInputElement).checked).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Exit" }));
    await act(flush);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    act(() => shell.emit("close_prompt", null));
    fireEvent.click(screen.getByRole("button", { name: "Close to tray" }));
    const choices = shell.calls.filter((c) => c.cmd === "window_close_choice").map((c) => c.args);
    expect(choices).toEqual([{ exit: true, remember: true }, { exit: false, remember: true }]);
    expect(openModalCount()).toBe(0);
  });
});
