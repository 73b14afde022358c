import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";

import { immediateSaves, type CaptureSaves } from "../src/components/capture";
import { isWideMonitor, positionToQuality, qualityBand, qualityToPosition, videoConfigFrom } from "../src/components/capture/videoConfig";
import { VideoSettingsPanel } from "../src/components/capture/VideoSettingsPanel";
import type { CaptureStatus } from "../src/services/types";
import { captureFixture, choose, monitor, optionsOf, settle, shownChoice } from "./captureFixture";
import { captureCapabilities } from "./fixtures/replies";

const fixture = captureFixture();

async function openPanel(stored: unknown, options: { status?: Partial<CaptureStatus>; running?: boolean; saves?: CaptureSaves } = {}) {
  fixture.video = stored;
  const status = { running: false, recording: false, ...options.status } as CaptureStatus;
  const view = render(<VideoSettingsPanel running={options.running ?? false} status={status} saves={options.saves ?? immediateSaves} />);
  await settle();
  return view;
}

const slider = () => screen.getByRole("slider", { name: /^Quality Level/ }) as HTMLInputElement;

describe("the stored configuration", () => {
  it("lays the defaults under a partial document, and the next save writes them", async () => {
    fixture.shell.answer("capture_list_monitors", [{ name: "DP-1", width: 2560, height: 1440 }]);
    await openPanel({ resolution: "720p", fps: 60, quality: 24, quota_gb: 35 });
    expect(shownChoice("Encoder Effort")).toBe("Balanced (recommended)");
    expect(shownChoice("Capture Monitor")).toBe("Auto (game monitor)");
    expect(shownChoice("Resolution")).toBe("720p");
    await choose("Frame Rate", "120 FPS");
    expect(fixture.written("capture_set_video_config")).toEqual({
      resolution: "720p",
      custom_height: null,
      fps: 120,
      encoder: "auto",
      rate_control: "cqp",
      quality: 24,
      encoder_speed: "balanced",
      bitrate: null,
      quota_gb: 35,
      wide_mode: "scale",
      monitor: null,
    });
  });

  it("shows a failed load's text over the defaults", async () => {
    fixture.shell.fail("capture_video_config", "clips.db is locked");
    await openPanel(null);
    expect(screen.getByRole("alert").textContent).toBe("clips.db is locked");
    expect(screen.getByText("21 · Balanced")).toBeTruthy();
  });

  it("puts the stored value back when an immediate save fails, with its text", async () => {
    await openPanel({ fps: 60 });
    fixture.shell.fail("capture_set_video_config", "config: unknown variant 'x265'");
    await choose("Frame Rate", "144 FPS");
    expect(screen.getByRole("alert").textContent).toBe("config: unknown variant 'x265'");
    expect(shownChoice("Frame Rate")).toBe("60 FPS");
  });
});

describe("the quality slider", () => {
  it("runs the other way: right is a lower number and better quality", async () => {
    await openPanel({ quality: 17 });
    expect(screen.getByText("17 · Near-lossless")).toBeTruthy();
    expect(Number(slider().value)).toBe(27);
    fireEvent.change(slider(), { target: { value: "28" } });
    await settle();
    expect(fixture.written("capture_set_video_config")?.quality).toBe(16);
    expect(screen.getByText("16 · Near-lossless")).toBeTruthy();
    expect(screen.getByText("Smaller files")).toBeTruthy();
    expect(screen.getByText("Better quality")).toBeTruthy();
  });

  it.each([
    [14, "Near-lossless"],
    [17, "Near-lossless"],
    [18, "High"],
    [20, "High"],
    [23, "Balanced"],
    [26, "Efficient"],
    [27, "Smallest"],
    [30, "Smallest"],
  ])("quality %i reads %s", (quality, band) => {
    expect(qualityBand(quality)).toBe(band);
    expect(positionToQuality(qualityToPosition(quality))).toBe(quality);
  });

  it("is labelled CRF under CPU encoding and CQP on a hardware encoder", async () => {
    const cpu = await openPanel({}, { status: { encoder: "obs_x264", hardware_encoder: false } });
    expect(slider().getAttribute("aria-label")).toBe("Quality Level (CRF)");
    expect(screen.getByRole("status").textContent).toBe(
      "No hardware encoder available. Recording with obs_x264 (CPU), which may impact game performance.",
    );
    cpu.unmount();
    await openPanel({}, { status: { encoder: "ffmpeg_nvenc", hardware_encoder: true } });
    expect(slider().getAttribute("aria-label")).toBe("Quality Level (CQP)");
    expect(screen.getByText("Encoder: ffmpeg_nvenc")).toBeTruthy();
  });

  it("says what a capture under the CPU encoder records when the settings ask for more than its cap", async () => {
    const capped = "Records at 720p, 30 FPS: the CPU encoder (x264) is capped to 720p 30 FPS.";
    const cpu = await openPanel({ resolution: "1080p", fps: 60 }, { status: { encoder: "obs_x264", hardware_encoder: false } });
    expect(screen.getByText(capped)).toBeTruthy();
    cpu.unmount();
    const chosen = await openPanel({ resolution: "1080p", encoder: "x264", fps: 30 });
    expect(screen.getByText(capped)).toBeTruthy();
    chosen.unmount();
    const small = await openPanel({ resolution: "480p", encoder: "x264", fps: 60 });
    expect(screen.getByText("Records at 480p, 30 FPS: the CPU encoder (x264) is capped to 720p 30 FPS.")).toBeTruthy();
    small.unmount();
    await openPanel({ resolution: "1080p", fps: 60 }, { status: { encoder: "ffmpeg_nvenc", hardware_encoder: true } });
    expect(screen.queryByText(/Records at/)).toBeNull();
  });

  it("gives way to the bitrate choice under variable bitrate, leaving quality stored", async () => {
    await openPanel({ quality: 19 });
    await choose("Rate Control", "Variable bitrate");
    expect(screen.queryByRole("slider", { name: /^Quality Level/ })).toBeNull();
    expect(shownChoice("Bitrate")).toBe("Auto");
    await choose("Bitrate", "15 Mbps");
    expect(fixture.written("capture_set_video_config")).toMatchObject({ rate_control: "vbr", bitrate: 15000, quality: 19 });
    await choose("Bitrate", "Auto");
    expect(fixture.written("capture_set_video_config")?.bitrate).toBeNull();
  });
});

describe("what the recorder and the monitors allow", () => {
  it("without resolution or rate control: the note, no resolution, no detection, the bitrate choice", async () => {
    fixture.shell.answer("capture_capabilities", captureCapabilities({ resolution: false, rateControl: false }));
    await openPanel({});
    expect(screen.getByText(/^This recorder always records at your monitor's resolution/)).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Resolution" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Rate Control" })).toBeNull();
    expect(screen.queryByText("Detect recommended settings")).toBeNull();
    expect(shownChoice("Bitrate")).toBe("Auto");
  });

  it.each([
    ["16:9 only", [monitor(1920, 1080), monitor(2560, 1440)], false],
    ["a 21:9 monitor", [monitor(1920, 1080), monitor(3440, 1440)], true],
    ["16:10", [monitor(1920, 1200)], true],
    ["a monitor without a size", [monitor(0, 0)], false],
  ])("wide-screen handling with %s: shown %s", async (_name, monitors, shown) => {
    fixture.shell.answer("shell:window|available_monitors", monitors);
    await openPanel({ wide_mode: "crop" });
    expect(screen.queryByRole("button", { name: "Wide Screen Handling" }) !== null).toBe(shown);
    if (shown) expect(shownChoice("Wide Screen Handling")).toBe("Crop to 16:9");
  });

  it("counts a shape within 2 % of 16:9 as not wide", () => {
    expect(isWideMonitor({ size: { width: 1366, height: 768 } })).toBe(false);
    expect(isWideMonitor({ size: { width: 2560, height: 1080 } })).toBe(true);
  });

  it("offers capture monitors only when the recorder lists some, keeping a stored one that is gone", async () => {
    const none = await openPanel({ monitor: "HDMI-2" });
    expect(screen.queryByRole("button", { name: "Capture Monitor" })).toBeNull();
    none.unmount();
    fixture.shell.answer("capture_list_monitors", [{ name: "DP-1", width: 2560, height: 1440 }]);
    await openPanel({ monitor: "HDMI-2" });
    expect(optionsOf("Capture Monitor")).toEqual([
      "Auto (game monitor)",
      "DP-1 (2560×1440)",
      "HDMI-2 (not connected, auto until it returns)",
    ]);
    expect(shownChoice("Capture Monitor")).toBe("HDMI-2 (not connected, auto until it returns)");
  });

  it("writes the custom height typed, and null for an empty box", async () => {
    await openPanel({ resolution: "custom" });
    const box = screen.getByRole("spinbutton", { name: "Custom Height (px)" }) as HTMLInputElement;
    expect(box.value).toBe("1080");
    fireEvent.change(box, { target: { value: "" } });
    expect(fixture.written("capture_set_video_config")?.custom_height).toBeNull();
    expect(box.value).toBe("");
    fireEvent.change(box, { target: { value: "900" } });
    expect(fixture.written("capture_set_video_config")?.custom_height).toBe(900);
  });

  it("disables every control while capture runs", async () => {
    await openPanel({}, { running: true });
    expect(screen.getByText("Stop capture to change video settings.")).toBeTruthy();
    for (const name of ["Resolution", "Frame Rate", "Encoder", "Rate Control"])
      expect((screen.getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(true);
    expect(slider().disabled).toBe(true);
    expect((screen.getByText("Detect recommended settings") as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("detect and reset", () => {
  it("saves the recommendation whole; a failed detection shows its text and changes nothing", async () => {
    await openPanel({ quota_gb: 40 });
    fixture.shell.answer("capture_detect_recommended", { ...videoConfigFrom({}), encoder: "x264", resolution: "720p", quota_gb: 40 });
    fireEvent.click(screen.getByText("Detect recommended settings"));
    await settle();
    expect(fixture.written("capture_set_video_config")).toMatchObject({ encoder: "x264", resolution: "720p", quota_gb: 40 });

    const before = fixture.calls("capture_set_video_config").length;
    fixture.shell.fail("capture_detect_recommended", "a mic test is running — stop it before detecting settings");
    fireEvent.click(screen.getByText("Detect recommended settings"));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("a mic test is running — stop it before detecting settings");
    expect(fixture.calls("capture_set_video_config")).toHaveLength(before);
    fireEvent.click(screen.getByText("Reset to defaults"));
    await settle();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("resets the video choices but keeps the storage limit, the wide-screen choice and the monitor", async () => {
    await openPanel({ resolution: "native", fps: 144, encoder: "nvenc", quality: 15, bitrate: 20000, quota_gb: 60, wide_mode: "crop", monitor: "DP-1" });
    fireEvent.click(screen.getByText("Reset to defaults"));
    await settle();
    expect(fixture.written("capture_set_video_config")).toEqual({
      ...videoConfigFrom({}),
      quota_gb: 60,
      wide_mode: "crop",
      monitor: "DP-1",
    });
  });
});
