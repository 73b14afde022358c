import { fireEvent, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";

import { impactStepIndex } from "../src/pages/settings/highlights/highlightPrefs";
import { storageSizeText } from "../src/pages/settings/highlights/storageText";
import { videoConfigFrom } from "../src/components/capture/videoConfig";
import { answerCaptureEngine } from "./captureFixture";
import { clickTab, mountPage, save, settingsFixture, settle, toggle } from "./settingsPage";
import { captureStatus } from "./fixtures/replies";

const fixture = settingsFixture();
const calls = fixture.calls;

// The capture engine behind the tab: it keeps what it is given.
const engine = { video: {} as unknown, audio: {} as unknown, folder: "/home/ann/Videos/Quillmarsh" };

beforeEach(() => {
  engine.video = {};
  engine.audio = {};
  engine.folder = "/home/ann/Videos/Quillmarsh";
  answerCaptureEngine(fixture.shell, engine);
  fixture.shell
    .answer("capture_status", captureStatus())
    .answer("capture_audio_inputs", [])
    .answer("capture_dir", () => engine.folder)
    .answer("capture_disk_space", { available_bytes: 536870912, total_bytes: 1610612736 })
    .answer("capture_set_dir", (args: Record<string, unknown> | undefined) => {
      engine.folder = args?.path === "" ? "/home/ann/Videos/Quillmarsh" : String(args?.path);
      return engine.folder;
    });
});

async function openTab(highlights: Record<string, unknown> = {}, video: unknown = {}) {
  fixture.keepPreferences({ highlights });
  engine.video = video;
  await mountPage();
  clickTab("Highlights");
  await settle();
}

const inert = (name: string) => document.querySelector(`.highlight-settings__${name}`)!.hasAttribute("inert");
const qualitySlider = () => screen.getByRole("slider", { name: /^Quality Level/ }) as HTMLInputElement;
const unsaved = () => screen.queryByText("Unsaved changes") !== null;

describe("staged capture saves", () => {
  it("writes the preferences and the whole video configuration on Save, nothing before", async () => {
    await openTab({ enabled: false }, { quality: 21, fps: 60 });
    fireEvent.click(toggle("Enable Game Recording"));
    fireEvent.change(qualitySlider(), { target: { value: "24" } });
    fireEvent.change(screen.getByRole("slider", { name: "Maximum Clip Storage (GB)" }), { target: { value: "35" } });
    await settle();
    expect(calls("capture_set_video_config")).toHaveLength(0);
    expect(unsaved()).toBe(true);
    await save();
    expect(fixture.storedPrefs().highlights.enabled).toBe(true);
    // One document carries both edits: the panel and the storage limit share it.
    expect(calls("capture_set_video_config").map((call) => call.args?.config)).toEqual([
      { ...videoConfigFrom({}), fps: 60, quality: 20, quota_gb: 35 },
    ]);
    expect(unsaved()).toBe(false);
  });

  it("keeps a refused audio save unsaved with its text; the retry sends the latest edit", async () => {
    await openTab({ enabled: true });
    fixture.shell.fail("capture_set_audio_config", "config: the capture store is read-only");
    fireEvent.click(toggle("Microphone"));
    await settle();
    await save();
    expect(unsaved()).toBe(true);
    expect(screen.getByText("The audio settings were not saved: config: the capture store is read-only")).toBeTruthy();

    fixture.shell.answer("capture_set_audio_config", (args: Record<string, unknown> | undefined) => {
      engine.audio = structuredClone(args?.config);
      return null;
    });
    fireEvent.click(toggle("All Desktop Audio"));
    await settle();
    await save();
    expect(engine.audio).toMatchObject({ mode: "desktop", mic: true });
    expect(calls("capture_set_audio_config")).toHaveLength(2);
    expect(unsaved()).toBe(false);
  });

  it("shows the edit that waits for Save when the tab opens again", async () => {
    await openTab({ enabled: true }, { quality: 21 });
    fireEvent.change(qualitySlider(), { target: { value: "26" } });
    await settle();
    clickTab("General");
    clickTab("Highlights");
    await settle();
    expect(screen.getByText("18 · High")).toBeTruthy();
    expect(calls("capture_set_video_config")).toHaveLength(0);
  });
});

describe("the recording switches", () => {
  it("with recording off, greys everything but the master switch and leaves the stored values", async () => {
    await openTab({ enabled: false, captureDeaths: true });
    expect((toggle("Enable Game Recording") as HTMLButtonElement).disabled).toBe(false);
    expect((toggle("Record Full Matches") as HTMLButtonElement).disabled).toBe(true);
    expect(toggle("Deaths").getAttribute("aria-checked")).toBe("true");
    expect(toggle("Deaths").closest("[inert]")).not.toBeNull();
    for (const name of ["video", "audio", "storage"]) expect(inert(name)).toBe(true);
    // The capture folder does not depend on the switch, yet cannot be changed.
    expect(screen.getByText("Change…").closest("[inert]")).not.toBeNull();
    fireEvent.click(toggle("Enable Game Recording"));
    await settle();
    for (const name of ["video", "audio", "storage"]) expect(inert(name)).toBe(false);
  });

  it("warns when full matches are on and when both clip styles are off", async () => {
    await openTab({ enabled: true, recordFullMatch: true, individualClips: false, smartHighlights: false, maxMatchQuotaGb: 0 });
    expect(screen.getByText(/^Full matches are recorded end-to-end/)).toBeTruthy();
    expect(screen.getByText(/^Both clip styles are off/)).toBeTruthy();
    const matchLimit = screen.getByRole("slider", { name: "Maximum Match Storage (GB)" }) as HTMLInputElement;
    expect(matchLimit.value).toBe("50");
    fireEvent.change(matchLimit, { target: { value: "120" } });
    await save();
    expect(fixture.storedPrefs().highlights.maxMatchQuotaGb).toBe(120);
  });

  it("disables the grade threshold without smart highlights, leaving the events usable", async () => {
    await openTab({ enabled: true, smartHighlights: false });
    expect((screen.getByRole("slider", { name: "Only Save Highlights Rated" }) as HTMLInputElement).disabled).toBe(true);
    expect((toggle("Kills") as HTMLButtonElement).disabled).toBe(false);
  });

  it("shows a threshold that is no step as the first step; moving writes a step", async () => {
    await openTab({ enabled: true, minClipImpact: 500 });
    const slider = screen.getByRole("slider", { name: "Only Save Highlights Rated" }) as HTMLInputElement;
    expect(slider.value).toBe("0");
    expect(screen.getByText("Save all events")).toBeTruthy();
    fireEvent.change(slider, { target: { value: "2" } });
    expect(screen.getByText("Excellent & up")).toBeTruthy();
    await save();
    expect(fixture.storedPrefs().highlights.minClipImpact).toBe(380);
  });

  it.each([
    [undefined, 0],
    [0, 0],
    [120, 1],
    [1500, 4],
    [500, 0],
  ])("threshold %s is step %i", (value, index) => {
    expect(impactStepIndex(value)).toBe(index);
  });

  it("reads 0 s after the event as zero and a missing or zero lead as 10 s", async () => {
    await openTab({ enabled: true, preDuration: 0, postDuration: 0 });
    expect(screen.getByText("0s")).toBeTruthy();
    expect(screen.getByText("10s")).toBeTruthy();
    expect(screen.getByText("Total clip duration: 10 seconds")).toBeTruthy();
  });
});

describe("storage", () => {
  // Decimal units, as the clip sizes beside them: a disk of 2^29 bytes is
  // 537 MB, not 512.
  it.each([
    [536870912, "537 MB"],
    [1610612736, "1.6 GB"],
    [1e9, "1.0 GB"],
    [999e6, "999 MB"],
    [4.5e6, "4.5 MB"],
    [0, "—"],
    [-5, "—"],
    [undefined, "—"],
  ])("%s bytes read %s", (bytes, text) => {
    expect(storageSizeText(bytes)).toBe(text);
  });

  it("shows the folder with its disk's space in decimal units", async () => {
    await openTab({ enabled: true });
    expect(screen.getByText("/home/ann/Videos/Quillmarsh").getAttribute("title")).toBe("/home/ann/Videos/Quillmarsh");
    expect(document.querySelector(".storage-line")?.textContent).toContain("537 MB free of 1.6 GB on this drive.");
    expect(calls("capture_disk_space").map((call) => call.args)).toEqual([{ path: "/home/ann/Videos/Quillmarsh" }]);
    expect(screen.getByRole("meter", { name: "Disk in use" }).getAttribute("aria-valuenow")).toBe("67");
  });

  it("does nothing else when the picker is cancelled; a picked folder is stored and its disk asked", async () => {
    await openTab({ enabled: true });
    fixture.shell.answer("capture_pick_dir", null);
    fireEvent.click(screen.getByText("Change…"));
    await settle();
    expect(calls("capture_set_dir")).toHaveLength(0);

    fixture.shell.answer("capture_pick_dir", "/mnt/clips");
    fireEvent.click(screen.getByText("Change…"));
    await settle();
    expect(calls("capture_set_dir").map((call) => call.args)).toEqual([{ path: "/mnt/clips" }]);
    expect(screen.getByText("/mnt/clips")).toBeTruthy();
    expect(calls("capture_disk_space").at(-1)?.args).toEqual({ path: "/mnt/clips" });
    // The folder needs no Save.
    expect(unsaved()).toBe(false);

    fireEvent.click(screen.getByText("Reset to default"));
    await settle();
    expect(calls("capture_set_dir").at(-1)?.args).toEqual({ path: "" });
    expect(screen.getByText("/home/ann/Videos/Quillmarsh")).toBeTruthy();
  });

  it("says why the engine refused a folder and keeps the old one", async () => {
    await openTab({ enabled: true });
    fixture.shell.answer("capture_pick_dir", "/mnt/$HOME");
    fixture.shell.fail("capture_set_dir", "capture folder not usable: it holds a character the recording helper cannot take");
    fireEvent.click(screen.getByText("Change…"));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("capture folder not usable: it holds a character the recording helper cannot take");
    expect(screen.getByText("/home/ann/Videos/Quillmarsh")).toBeTruthy();
  });

  it("locks the clip storage limit and the panels while capture runs", async () => {
    fixture.shell.answer("capture_status", captureStatus({ running: true, recording: true, encoder: "obs_x264" }));
    await openTab({ enabled: true });
    expect(screen.getByText("Stop capture to change the clip storage limit.")).toBeTruthy();
    expect(screen.getByRole("slider", { name: "Maximum Clip Storage (GB)" }).closest("[inert]")).not.toBeNull();
    expect(screen.getByText("Stop capture to change video settings.")).toBeTruthy();
    expect(screen.getByText("Stop capture to change audio sources.")).toBeTruthy();
    expect(qualitySlider().getAttribute("aria-label")).toBe("Quality Level (CRF)");
  });
});
