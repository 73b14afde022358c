import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { AudioSourcesPanel, immediateSaves } from "../src/components/capture";
import { leftNumber, MIC_FILTERS, typedNumber, type NumberParam } from "../src/components/capture/micFilters";
import { meterFill } from "../src/components/capture/MicLevelMeter";
import { MIC_UPDATE_DELAY_MS } from "../src/components/capture/useMicTest";
import { captureFixture, choose, optionsOf, settle, shownChoice } from "./captureFixture";

const fixture = captureFixture();

async function openPanel(stored: unknown, options: { running?: boolean; disabled?: boolean } = {}) {
  fixture.audio = stored;
  const view = render(<AudioSourcesPanel running={options.running ?? false} saves={immediateSaves} disabled={options.disabled} />);
  await settle();
  return view;
}

const switchOf = (name: string) => screen.getByRole("switch", { name }) as HTMLButtonElement;
const programs = (processes: Array<[string, string]>, discordRunning = false) =>
  fixture.shell.answer("capture_audio_processes", { processes, discord_running: discordRunning });
const written = () => fixture.written("capture_set_audio_config");
const note = () => screen.getByText(/^Applies on the next capture start\./).textContent;

describe("sources and the track budget", () => {
  it("fills the five per-source tracks: then no more sources can be added", async () => {
    programs([["Spotify", "spotify"], ["Discord", "Discord.exe"], ["Discord", "discord"], ["OBS", "obs"]], true);
    await openPanel({ mic: true, discord: true, extras: [{ label: "Spotify", exe: "spotify" }, { label: "Firefox", exe: "firefox" }] });
    expect(note()).toMatch(/ 1 shared track \+ 5 per-source\.$/);
    expect(screen.getByText("Max sources reached.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Add source" })).toBeNull();

    fireEvent.click(within(screen.getByText("Firefox").closest("li")!).getByText("Remove"));
    await settle();
    expect(written()?.extras).toEqual([{ label: "Spotify", exe: "spotify" }]);
    // Discord's own program and what is already added are not offered.
    expect(optionsOf("Add source")).toEqual(["+ Add source…", "OBS"]);
    await choose("Add source", "OBS");
    expect(written()?.extras).toEqual([{ label: "Spotify", exe: "spotify" }, { label: "OBS", exe: "obs" }]);
  });

  it("counts Discord only while it runs, and says so", async () => {
    programs([], false);
    await openPanel({ discord: true });
    expect(note()).toMatch(/ 1 shared track \+ 1 per-source\.$/);
    expect(switchOf("Discord").disabled).toBe(true);
    expect(screen.getByText("not running")).toBeTruthy();
  });

  it("desktop mode hides the extra sources and frees Discord's track, keeping both stored", async () => {
    programs([], true);
    await openPanel({ discord: true, extras: [{ label: "Spotify", exe: "spotify" }] });
    expect(note()).toMatch(/\+ 3 per-source\.$/);
    fireEvent.click(switchOf("All Desktop Audio"));
    await settle();
    expect(written()).toMatchObject({ mode: "desktop", discord: true, extras: [{ label: "Spotify", exe: "spotify" }] });
    expect(note()).toMatch(/\+ 1 per-source\.$/);
    expect(screen.queryByText("Spotify")).toBeNull();
    expect(screen.getByText("in desktop audio")).toBeTruthy();
    expect(switchOf("Discord").disabled).toBe(true);
    expect(screen.getByText("Everything your PC plays")).toBeTruthy();
  });

  it("keeps a microphone that is no longer connected selected", async () => {
    await openPanel({ mic: true, micDevice: "alsa_input.gone" });
    expect(shownChoice("Microphone Device")).toBe("Selected microphone (not connected)");
    expect(optionsOf("Microphone Device")).toEqual(["Default (system)", "USB Headset", "Selected microphone (not connected)"]);
    expect(screen.getByText("Records from this microphone. The mic test below uses it too.")).toBeTruthy();
    await choose("Microphone Device", "Default (system)");
    expect(written()?.micDevice).toBeNull();
    expect(screen.getByText("Follows whichever microphone your system is set to use.")).toBeTruthy();
  });

  it("offers no Discord, programs or filters where the engine cannot record them", async () => {
    fixture.setPlatform("macos");
    await openPanel({ mic: true, discord: true });
    expect(screen.queryByRole("switch", { name: "Discord" })).toBeNull();
    expect(screen.queryByText("Other Programs")).toBeNull();
    expect(screen.queryByText("Mic filters")).toBeNull();
    expect(fixture.calls("capture_audio_processes")).toHaveLength(0);
    expect(note()).toMatch(/\+ 2 per-source\.$/);
  });

  it("hides the device choice when the listing fails, and locks everything while capture runs", async () => {
    fixture.shell.fail("capture_audio_inputs", "no sound server");
    await openPanel({ mic: true }, { running: true });
    expect(screen.queryByRole("button", { name: "Microphone Device" })).toBeNull();
    expect(screen.getByText("Stop capture to change audio sources.")).toBeTruthy();
    expect(switchOf("Microphone").disabled).toBe(true);
  });
});

describe("the mic filter chain", () => {
  const entry = (label: string) => screen.getByRole("button", { name: label }).closest("li")!;
  const chain = () => (written()?.micFilters as Array<{ id: string; enabled: boolean; settings: Record<string, unknown> }>) ?? [];

  it("adds a filter with its defaults, expanded; speex shows its suppression level", async () => {
    await openPanel({ mic: true });
    expect(screen.getByText(/^No filters, so the mic records as-is\./)).toBeTruthy();
    await choose("Add filter", "Noise Suppression");
    expect(chain()).toEqual([{ id: "noise_suppress_filter", enabled: true, settings: { method: "rnnoise", suppress_level: -30 } }]);
    const params = within(entry("Noise Suppression"));
    expect(params.getByRole("button", { name: "Method" })).toBeTruthy();
    expect(params.queryByRole("textbox", { name: "Suppression level" })).toBeNull();
    await choose("Method", "Speex (low CPU usage)");
    expect((params.getByRole("textbox", { name: "Suppression level" }) as HTMLInputElement).value).toBe("-30");
    expect(optionsOf("Add filter")).not.toContain("Noise Suppression");
  });

  it("applies a typed number only when it is in range; leaving the box holds it to the range", async () => {
    await openPanel({ mic: true, micFilters: [{ id: "noise_gate_filter", enabled: true, settings: {} }] });
    fireEvent.click(screen.getByRole("button", { name: "Noise Gate" }));
    const box = screen.getByRole("textbox", { name: "Close threshold" }) as HTMLInputElement;
    // A parameter the entry lacks shows its default.
    expect(box.value).toBe("-32");
    const writes = fixture.calls("capture_set_audio_config").length;
    fireEvent.change(box, { target: { value: "-100" } });
    await settle();
    expect(fixture.calls("capture_set_audio_config")).toHaveLength(writes);
    expect(box.value).toBe("-100");
    fireEvent.blur(box);
    await settle();
    expect(chain()[0].settings.close_threshold).toBe(-96);
    expect(box.value).toBe("-96");
    fireEvent.change(box, { target: { value: "-40" } });
    await settle();
    expect(chain()[0].settings.close_threshold).toBe(-40);
    fireEvent.change(box, { target: { value: "loud" } });
    fireEvent.blur(box);
    await settle();
    expect(box.value).toBe("-40");
  });

  it.each([
    ["-100", -96],
    ["", 0],
    ["5", 0],
    ["-12.5", -12.5],
    ["abc", null],
  ])("leaving Close threshold at %j gives %s", (text, expected) => {
    const param = MIC_FILTERS.find((kind) => kind.id === "noise_gate_filter")!.params[0] as NumberParam;
    expect(leftNumber(param, text)).toBe(expected);
  });

  it("reads a typed number only inside the range", () => {
    const ratio = MIC_FILTERS.find((kind) => kind.id === "compressor_filter")!.params[0] as NumberParam;
    expect([typedNumber(ratio, "-"), typedNumber(ratio, "0.5"), typedNumber(ratio, "4.5"), typedNumber(ratio, "")]).toEqual([
      null,
      null,
      4.5,
      null,
    ]);
  });

  it("moves, disables and removes entries; unknown filters stay in the chain unseen", async () => {
    await openPanel({
      mic: true,
      micFilters: [
        { id: "gain_filter", enabled: true, settings: { db: 3 } },
        { id: "future_filter", enabled: true, settings: { x: 1 } },
        { id: "limiter_filter", enabled: true, settings: {} },
      ],
    });
    expect(screen.getAllByRole("listitem").map((item) => item.dataset.filter)).toEqual(["gain_filter", "limiter_filter"]);
    const gain = within(entry("Gain"));
    expect((gain.getByRole("button", { name: "Move up (processes earlier)" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(gain.getByRole("button", { name: "Move down (processes later)" }));
    await settle();
    expect(chain().map((f) => f.id)).toEqual(["limiter_filter", "future_filter", "gain_filter"]);
    // The moved entry is left expanded.
    expect(within(entry("Gain")).getByRole("textbox", { name: "Gain" })).toBeTruthy();

    fireEvent.click(within(entry("Limiter")).getByRole("button", { name: "Disable (keeps settings)" }));
    await settle();
    expect(chain()[0]).toEqual({ id: "limiter_filter", enabled: false, settings: {} });
    expect(within(entry("Limiter")).getByRole("button", { name: "Enable" })).toBeTruthy();
    fireEvent.click(within(entry("Limiter")).getByRole("button", { name: "Remove filter" }));
    await settle();
    expect(chain().map((f) => f.id)).toEqual(["future_filter", "gain_filter"]);
    expect(screen.queryByRole("textbox", { name: "Gain" })).toBeNull();
  });

  it("shows a filter's hint when it has no parameters", async () => {
    await openPanel({ mic: true, micFilters: [{ id: "invert_polarity_filter", enabled: true, settings: {} }] });
    fireEvent.click(screen.getByRole("button", { name: "Invert Polarity" }));
    expect(within(entry("Invert Polarity")).getByText("Flips the waveform to fix phase cancellation with a second mic")).toBeTruthy();
  });
});

describe("the mic test", () => {
  const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

  async function startTest(stored: unknown = { mic: true, micFilters: [{ id: "gain_filter", enabled: true, settings: { db: 0 } }] }) {
    const view = await openPanel(stored);
    fireEvent.click(button("Test mic"));
    await settle();
    return view;
  }

  it("starts with the chain as shown, follows mic_level and stops on the button", async () => {
    await startTest();
    expect(fixture.calls("capture_mic_test_start")).toEqual([{ filters: [{ id: "gain_filter", enabled: true, settings: { db: 0 } }] }]);
    const meter = screen.getByRole("meter", { name: "Microphone level" }) as HTMLMeterElement;
    expect(meter.value).toBe(-60);
    act(() => fixture.shell.emit("mic_level", { peak: -12.5, magnitude: -20 }));
    expect(meter.value).toBe(-12.5);
    expect(screen.getByText("-12.5 dB")).toBeTruthy();
    act(() => fixture.shell.emit("mic_level", {}));
    expect(screen.getByText("< -60 dB")).toBeTruthy();
    fireEvent.click(button("Stop test"));
    await settle();
    expect(fixture.calls("capture_mic_test_stop")).toHaveLength(1);
    expect(fixture.shell.listenerCount("mic_level")).toBe(0);
  });

  it("fills the meter from -60 dB to full scale", () => {
    expect([meterFill(-100), meterFill(-60), meterFill(-30), meterFill(0), meterFill(6)]).toEqual([0, 0, 0.5, 1, 1]);
  });

  it("sends five quick chain edits as one update, 150 ms after the last", async () => {
    vi.useFakeTimers();
    await startTest();
    fireEvent.click(screen.getByRole("button", { name: "Gain" }));
    const box = screen.getByRole("textbox", { name: "Gain" });
    for (const value of ["1", "2", "3", "4", "5"]) {
      fireEvent.change(box, { target: { value } });
      await act(() => vi.advanceTimersByTimeAsync(50));
    }
    expect(fixture.calls("capture_mic_test_update")).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(MIC_UPDATE_DELAY_MS));
    expect(fixture.calls("capture_mic_test_update")).toEqual([{ filters: [{ id: "gain_filter", enabled: true, settings: { db: 5 } }] }]);
    // Each edit is also saved as usual.
    expect(fixture.calls("capture_set_audio_config")).toHaveLength(5);
  });

  it("shows a refused start or update inside the filter block", async () => {
    fixture.shell.fail("capture_mic_test_start", "capture is running; stop it before testing the microphone");
    await startTest();
    expect(within(screen.getByRole("region", { name: "Mic filters" })).getByRole("alert").textContent).toBe(
      "capture is running; stop it before testing the microphone",
    );
    expect(screen.queryByRole("meter")).toBeNull();
    expect(button("Test mic").disabled).toBe(false);
  });

  it.each([
    ["the panel closes", (view: ReturnType<typeof render>) => view.unmount()],
    ["capture starts", (view: ReturnType<typeof render>) => view.rerender(<AudioSourcesPanel running saves={immediateSaves} />)],
    ["the host greys the panel", (view: ReturnType<typeof render>) => view.rerender(<AudioSourcesPanel running={false} saves={immediateSaves} disabled />)],
    ["the microphone is switched off", () => fireEvent.click(switchOf("Microphone"))],
    [
      "the page is hidden",
      () => {
        Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
        document.dispatchEvent(new Event("visibilitychange"));
      },
    ],
  ])("stops when %s", async (_name, leave) => {
    const view = await startTest();
    await act(async () => leave(view));
    await settle();
    expect(fixture.calls("capture_mic_test_stop")).toHaveLength(1);
    expect(fixture.shell.listenerCount("mic_level")).toBe(0);
    Object.defineProperty(document, "visibilityState", { value: "visible", configurable: true });
  });

  it("stops a test whose start was still on its way when the panel closed", async () => {
    let started: () => void = () => {};
    fixture.shell.answer("capture_mic_test_start", () => new Promise<null>((resolve) => (started = () => resolve(null))));
    const view = await openPanel({ mic: true });
    fireEvent.click(button("Test mic"));
    await settle();
    view.unmount();
    await settle();
    // The stop sent at once may reach the engine before the start does;
    // one more follows the start's answer.
    const stopsBefore = fixture.calls("capture_mic_test_stop").length;
    started();
    await settle();
    expect(fixture.calls("capture_mic_test_stop")).toHaveLength(stopsBefore + 1);
    expect(fixture.shell.listenerCount("mic_level")).toBe(0);
  });
});
