// The capture panels over a fake shell: a capture engine that keeps the
// video and audio documents it is given and answers them back, a sound
// server's microphones and programs, and the shell's monitors.
import { act, fireEvent, screen } from "@testing-library/react";
import { beforeEach, vi } from "vitest";

import { type FakeShell, fakeShellForEachTest, flush } from "./fakeShell";

export interface CaptureFixture {
  readonly shell: FakeShell;
  video: unknown;
  audio: unknown;
  calls(cmd: string): Array<Record<string, unknown> | undefined>;
  // The last document written with `cmd`'s `config`.
  written(cmd: "capture_set_video_config" | "capture_set_audio_config"): Record<string, unknown> | undefined;
  setPlatform(name: string): void;
}

export function captureFixture(): CaptureFixture {
  const fixture = {
    shell: fakeShellForEachTest({
      tearDown: () => {
        vi.useRealTimers();
        vi.restoreAllMocks();
      },
    }),
    video: null as unknown,
    audio: null as unknown,
    calls: (cmd: string) => fixture.shell.calls.filter((call) => call.cmd === cmd).map((call) => call.args),
    written: (cmd: string) => fixture.calls(cmd).at(-1)?.config as Record<string, unknown> | undefined,
    setPlatform: (name: string) => Object.defineProperty(fixture.shell, "platform", { value: name, configurable: true }),
  };
  beforeEach(() => {
    fixture.video = {};
    fixture.audio = {};
    answerCaptureEngine(fixture.shell, fixture);
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  return fixture as CaptureFixture;
}

// The engine's answers: it keeps the video and audio documents it is given
// in `documents` and answers them back; a 16:9 monitor, one microphone and
// no program playing sound.
export function answerCaptureEngine(shell: FakeShell, documents: { video: unknown; audio: unknown }): void {
  shell
    // The panels' tests lay down partial documents to see the defaults the
    // panel fills in, which the program's engine never answers.
    .answerMalformed("capture_video_config", () => structuredClone(documents.video))
    .answer("capture_set_video_config", (args: Record<string, unknown> | undefined) => {
      documents.video = structuredClone(args?.config);
      return null;
    })
    .answerMalformed("capture_audio_config", () => structuredClone(documents.audio))
    .answer("capture_set_audio_config", (args: Record<string, unknown> | undefined) => {
      documents.audio = structuredClone(args?.config);
      return null;
    })
    .answer("capture_capabilities", {
      resolution: true,
      fps: true,
      rateControl: true,
      encoderSpeed: true,
      encoderChoice: true,
      wideMode: true,
      monitorPick: false,
      recorder: "libobs",
    })
    .answer("capture_list_monitors", [])
    .answer("shell:window|available_monitors", [monitor(1920, 1080)])
    .answer("capture_audio_inputs", [{ id: "alsa_input.usb", name: "USB Headset" }])
    .answer("capture_audio_processes", { processes: [], discord_running: false });
}

export const monitor = (width: number, height: number) => ({
  name: "DP-1",
  scaleFactor: 1,
  position: { x: 0, y: 0 },
  size: { width, height },
  workArea: { position: { x: 0, y: 0 }, size: { width, height } },
});

export async function settle(): Promise<void> {
  for (let i = 0; i < 4; i += 1) await act(() => (vi.isFakeTimers() ? vi.advanceTimersByTimeAsync(0) : flush()));
}

// Opens the dropdown named `select` and picks `label`.
export async function choose(select: string, label: string): Promise<void> {
  fireEvent.click(screen.getByRole("button", { name: select }));
  fireEvent.click(screen.getByRole("option", { name: label }));
  await settle();
}

export const shownChoice = (select: string) => screen.getByRole("button", { name: select }).textContent?.replace(/[▲▼]$/, "");

export const optionsOf = (select: string) => {
  fireEvent.click(screen.getByRole("button", { name: select }));
  const labels = screen.getAllByRole("option").map((option) => option.textContent);
  fireEvent.click(screen.getByRole("button", { name: select }));
  return labels;
};
