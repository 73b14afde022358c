import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeAll, describe, expect, it, vi } from "vitest";

import { applyDisplayPreferences, readCurrentWindow } from "../src/pages/settings/display/applyDisplay";
import { leftDimension, typedDimension } from "../src/pages/settings/display/dimensions";
import { monitorLabel, monitorUnder, sizeOptionLabel } from "../src/pages/settings/display/DisplaySettings";
import { FALLBACK_MONITOR, listMonitors, monitorAt, monitorInfos, type MonitorInfo } from "../src/pages/settings/display/monitors";
import { anchorPlacement, targetPosition } from "../src/pages/settings/display/placement";
import { boxFractions, PositionSelector, screenOf } from "../src/pages/settings/display/PositionSelector";
import type { Monitor } from "../src/services/shellWindow";
import { clickTab, mountPage, save, settingsFixture, settle } from "./settingsPage";

const fixture = settingsFixture();
const calls = fixture.calls;

const shellMonitor = (over: Partial<Monitor> & { x?: number; y?: number; w?: number; h?: number } = {}): Monitor => {
  const { x = 0, y = 0, w = 1920, h = 1080, ...rest } = over;
  return {
    name: "DP-1",
    scaleFactor: 1,
    position: { x, y },
    size: { width: w, height: h },
    workArea: { position: { x, y }, size: { width: w, height: h - 40 } },
    ...rest,
  };
};

// A 1920 by 1080 primary monitor at the origin with a 40 px panel.
const info = (over: Partial<MonitorInfo> = {}): MonitorInfo => ({
  ...FALLBACK_MONITOR,
  name: "Main",
  workingArea: { x: 0, y: 0, width: 1920, height: 1040 },
  ...over,
});

async function openDisplay(monitors: Monitor[], stored: unknown = null) {
  fixture.keepPreferences(stored);
  fixture.shell.answer("shell:window|available_monitors", monitors);
  fixture.shell.answer("monitor_names", {});
  fixture.shell.answer("shell:window|inner_size", { width: 1536, height: 864 });
  fixture.shell.answer("shell:window|scale_factor", 1);
  fixture.shell.answer("shell:window|outer_position", { x: 100, y: 50 });
  fixture.shell.answer("window_frame_insets", [0, 0, 0, 0]);
  await mountPage();
  clickTab("Display");
  await settle();
}

const option = (label: string) => screen.getByRole("option", { name: label });
const choose = async (select: string, label: string) => {
  fireEvent.click(screen.getByRole("button", { name: select }));
  fireEvent.click(option(label));
  await settle();
};
const box = (side: "width" | "height") => screen.getByRole("textbox", { name: `Window ${side}` }) as HTMLInputElement;

describe("the monitor list", () => {
  it("names a monitor by its friendly name, else the shell's name, else its place", () => {
    const list = monitorInfos(
      [shellMonitor({ name: "HDMI-1" }), shellMonitor({ name: null, x: 1920 }), shellMonitor({ name: "DP-2", x: 3840 })],
      { "HDMI-1": "DELL U2720Q" },
    );
    expect(list.map((m) => m.name)).toEqual(["DELL U2720Q", "Monitor 2", "DP-2"]);
  });

  it("sorts the flagged primary first, even off the origin, with the others in the shell's order", () => {
    const list = monitorInfos(
      [
        shellMonitor({ name: "LEFT", x: -1920, isPrimary: false }),
        shellMonitor({ name: "ORIGIN", x: 0, isPrimary: false }),
        shellMonitor({ name: "MAIN", x: 1920, y: 200, isPrimary: true }),
      ],
      {},
    );
    expect(list.map((m) => [m.id, m.name, m.isPrimary])).toEqual([
      ["0", "MAIN", true],
      ["1", "LEFT", false],
      ["2", "ORIGIN", false],
    ]);
    expect(monitorAt(list, 1)?.name).toBe("LEFT");
    expect(monitorLabel(list[0])).toBe("MAIN (1920x1080) - Primary");
  });

  it("takes the monitor at the origin as primary when the shell flags none", () => {
    const list = monitorInfos([shellMonitor({ name: "LEFT", x: -1920 }), shellMonitor({ name: "MAIN" })], {});
    expect(list.map((m) => m.name)).toEqual(["MAIN", "LEFT"]);
    // A stored choice beyond the list means the first monitor.
    expect(monitorAt(list, 5)?.name).toBe("MAIN");
  });

  it("falls back to one monitor when the shell has none or fails, and to the rectangle without a work area", async () => {
    fixture.shell.answer("shell:window|available_monitors", []);
    expect((await listMonitors()).map((m) => m.name)).toEqual(["Primary Monitor"]);
    fixture.shell.fail("shell:window|available_monitors", "no display");
    expect((await listMonitors())[0]).toMatchObject({ name: "Primary Monitor", width: 1920, isPrimary: true });
    expect(fixture.errors).toHaveBeenCalledWith("[DisplaySettings] Failed to get monitors:", "no display");
    fixture.shell.answer("shell:window|available_monitors", [
      { ...shellMonitor(), scaleFactor: 0, workArea: { position: { x: 0, y: 0 }, size: { width: 0, height: 0 } } },
    ]);
    fixture.shell.fail("monitor_names", "no RandR");
    expect((await listMonitors())[0]).toMatchObject({
      name: "DP-1",
      scaleFactor: 1,
      workingArea: { x: 0, y: 0, width: 1920, height: 1080 },
    });
  });
});

describe("placing the window", () => {
  it.each([
    ["topLeft", { x: 100, y: 50 }],
    ["topRight", { x: 740, y: 50 }],
    ["bottomLeft", { x: 100, y: 290 }],
    ["bottomRight", { x: 740, y: 290 }],
    ["center", { x: 420, y: 170 }],
    ["nonsense", { x: 420, y: 170 }],
  ])("%s on a working area at 100,50", (anchor, expected) => {
    expect(anchorPlacement(anchor, { x: 100, y: 50, width: 1920, height: 1000 }, { width: 1280, height: 760 })).toEqual(expected);
  });

  it("clamps a custom position past the right edge so the visible frame ends at the working area's edge", async () => {
    fixture.shell.answer("window_frame_insets", [8, 2, 8, 8]);
    const monitors = [info({ workingArea: { x: 0, y: 0, width: 1920, height: 1040 } })];
    const display = { defaultSize: "small", defaultPosition: "custom", customX: 1900, customY: -300, defaultMonitor: 7 };
    expect(await applyDisplayPreferences(display, monitors)).toBe(true);
    // Visible frame 640..1920 and 0..720; the window's rectangle lies the insets outside it.
    expect(calls("shell:window|set_position").map((c) => c.args)).toEqual([{ x: 632, y: -2 }]);
    expect(calls("shell:window|set_size").map((c) => c.args)).toEqual([{ width: 1280, height: 720 }]);
  });

  it("moves in physical pixels on a scaled monitor, leaves a custom choice without a position in place", () => {
    const scaled = info({ scaleFactor: 1.5, width: 3840, height: 2160, workingArea: { x: 0, y: 0, width: 3840, height: 2100 } });
    expect(targetPosition({ defaultPosition: "topRight" }, scaled, { width: 2304, height: 1296 }, { left: 4, top: 0, right: 4, bottom: 4 }))
      .toEqual({ x: 1532, y: 0 });
    expect(targetPosition({ defaultPosition: "custom", customX: null, customY: 5 }, scaled, { width: 100, height: 100 }, {
      left: 0, top: 0, right: 0, bottom: 0,
    })).toBeNull();
  });

  it("resizes even when the move fails, and reads the current window in logical pixels", async () => {
    fixture.shell.fail("shell:window|set_position", "gone");
    await applyDisplayPreferences({ defaultSize: "large" }, [info()]);
    expect(calls("shell:window|set_size").map((c) => c.args)).toEqual([{ width: 1920, height: 1080 }]);
    expect(fixture.errors).toHaveBeenCalledWith("[DisplaySettings] Failed to move window:", "gone");

    fixture.shell.answer("shell:window|inner_size", { width: 2304, height: 1296 });
    fixture.shell.answer("shell:window|scale_factor", 1.5);
    fixture.shell.answer("shell:window|outer_position", { x: 2000, y: 100 });
    const current = await readCurrentWindow();
    expect(current).toEqual({ width: 1536, height: 864, left: 2000, top: 100, scaleFactor: 1.5 });
    const monitors = [info(), info({ id: "1", x: 1920, isPrimary: false })];
    expect(monitorUnder(monitors, current)).toBe(1);
  });
});

describe("the dimension boxes", () => {
  it.each([
    ["width", "1920", true, { customWidth: 1920, customHeight: 1080 }],
    ["height", "1080", true, { customHeight: 1080, customWidth: 1920 }],
    ["width", "1000", false, { customWidth: 1000 }],
    ["width", "", true, { customWidth: "" }],
    ["width", "12a", true, null],
  ] as const)("typing %s %j (locked %s) writes %j", (side, text, locked, edit) => {
    expect(typedDimension(side, text, locked)).toEqual(edit);
  });

  it.each([
    ["height", 300, true, { customHeight: 600, customWidth: 1067 }, "600 px is the smallest height"],
    ["width", 5000, false, { customWidth: 3840 }, "3840 px is the largest width"],
    ["width", "", true, { customWidth: 800, customHeight: 600 }, "800 px is the smallest width"],
    ["width", 1280, true, { customWidth: 1280, customHeight: 720 }, null],
  ] as const)("leaving %s at %j (locked %s) writes %j", (side, value, locked, edit, reason) => {
    expect(leftDimension(side, value, locked)).toEqual({ edit, reason });
  });
});

// jsdom has no pointer events; a mouse event with a pointer id serves.
class TestPointerEvent extends MouseEvent {
  readonly pointerId: number;
  constructor(type: string, init: MouseEventInit & { pointerId?: number } = {}) {
    super(type, init);
    this.pointerId = init.pointerId ?? 1;
  }
}

describe("the position selector", () => {
  const screen1080 = screenOf(info());
  beforeAll(() => {
    if (!window.PointerEvent) vi.stubGlobal("PointerEvent", TestPointerEvent);
  });

  it.each([
    ["topRight", null, null, { left: 1 - 1280 / 1920, top: 0 }],
    ["bottomLeft", null, null, { left: 0, top: 1 - 720 / 1080 }],
    ["center", null, null, { left: (1 - 1280 / 1920) / 2, top: (1 - 720 / 1080) / 2 }],
    ["custom", 480, 270, { left: 0.25, top: 0.25 }],
    ["custom", 5000, -40, { left: 1 - 1280 / 1920, top: 0 }],
    ["custom", null, 270, { left: (1 - 1280 / 1920) / 2, top: (1 - 720 / 1080) / 2 }],
  ])("%s at %s,%s", (position, x, y, expected) => {
    const fractions = boxFractions(position, screen1080, { width: 1280, height: 720 }, x, y);
    expect(fractions.left).toBeCloseTo(expected.left, 10);
    expect(fractions.top).toBeCloseTo(expected.top, 10);
  });

  it("keeps a tiny window's box visible and draws a monitor without a size as 1920 by 1080", () => {
    expect(boxFractions("center", screen1080, { width: 100, height: 2000 }, null, null)).toMatchObject({ width: 0.12, height: 1 });
    expect(screenOf(info({ width: 0, height: 0, x: 5 }))).toEqual({ x: 5, y: 0, width: 1920, height: 1080 });
  });

  function mountSelector(onCustom = vi.fn(), onAnchor = vi.fn()) {
    const monitor = info({ x: 1000, y: 100, width: 2000, height: 1000 });
    render(
      <PositionSelector value="topLeft" monitor={monitor} windowSize={{ width: 1000, height: 500 }} customX={null} customY={null}
        onAnchor={onAnchor} onCustom={onCustom} />,
    );
    const drawn = document.querySelector<HTMLElement>(".position-selector__screen")!;
    // The miniature drawn 400 by 200 at 10,20.
    drawn.getBoundingClientRect = () => ({ left: 10, top: 20, width: 400, height: 200, right: 410, bottom: 220, x: 10, y: 20, toJSON() {} });
    const windowBox = screen.getByTitle("Drag to set a custom position");
    windowBox.getBoundingClientRect = () => ({ left: 10, top: 20, width: 200, height: 100, right: 210, bottom: 120, x: 10, y: 20, toJSON() {} });
    return { windowBox, onCustom, onAnchor };
  }

  it("drags the box from where it was grabbed, clamped inside the miniature", () => {
    const { windowBox, onCustom } = mountSelector();
    fireEvent.pointerDown(windowBox, { button: 0, clientX: 60, clientY: 40, pointerId: 1 });
    fireEvent.pointerMove(windowBox, { clientX: 160, clientY: 90, pointerId: 1 });
    // Box left 100 of 400 → 500 monitor pixels past its x; top 50 of 200 → 250.
    expect(onCustom).toHaveBeenLastCalledWith(1500, 350);
    fireEvent.pointerMove(windowBox, { clientX: 900, clientY: 900, pointerId: 1 });
    expect(onCustom).toHaveBeenLastCalledWith(2000, 600);
    fireEvent.pointerUp(windowBox, { pointerId: 1 });
    fireEvent.pointerMove(windowBox, { clientX: 60, clientY: 40, pointerId: 1 });
    expect(onCustom).toHaveBeenCalledTimes(2);
  });

  it("moves the box with the arrow keys, 10 px a step or 1 with Shift, and picks anchors as a radio group", () => {
    const { windowBox, onCustom, onAnchor } = mountSelector();
    fireEvent.keyDown(windowBox, { key: "ArrowRight" });
    expect(onCustom).toHaveBeenLastCalledWith(1010, 100);
    fireEvent.keyDown(windowBox, { key: "ArrowDown", shiftKey: true });
    expect(onCustom).toHaveBeenLastCalledWith(1000, 101);
    fireEvent.keyDown(windowBox, { key: "ArrowUp" });
    expect(onCustom).toHaveBeenLastCalledWith(1000, 100);
    const anchors = screen.getByRole("radiogroup", { name: "Default Position" });
    expect(within(anchors).getByRole("radio", { name: "Top Left" }).getAttribute("aria-checked")).toBe("true");
    fireEvent.click(within(anchors).getByRole("radio", { name: "Bottom Right" }));
    expect(onAnchor).toHaveBeenCalledWith("bottomRight");
  });
});

describe("the Display tab", () => {
  it("shows a 150 % monitor's sizes in its pixels and sizes the selector's box from them", async () => {
    await openDisplay([shellMonitor({ name: "eDP-1", w: 3840, h: 2160, scaleFactor: 1.5 })]);
    expect(screen.getByRole("button", { name: "Window Size" }).textContent).toContain(
      "1536 x 864 (Default), 2304 x 1296 on this monitor",
    );
    const windowBox = screen.getByTitle("Drag to set a custom position");
    expect(windowBox.style.width).toBe("60%");
    expect(windowBox.style.height).toBe("60%");
    expect(document.querySelector(".display-figures")?.textContent).toBe(
      "Monitor: 3840 x 2160 at 150% scaling  ·  Current window: 1536 x 864",
    );
    expect(sizeOptionLabel("custom", { customWidth: "", customHeight: 900 }, info({ scaleFactor: 1.5 }))).toBe(
      "Custom (1536 x 900, 2304 x 1350 on this monitor)",
    );
    fireEvent.click(screen.getByRole("button", { name: "Default Monitor" }));
    expect(option("eDP-1 (3840x2160) - Primary")).toBeTruthy();
  });

  it("keeps the last preset's size for Custom, and locks 16:9 as the boxes are typed and left", async () => {
    await openDisplay([shellMonitor()]);
    expect(box("width").disabled).toBe(true);
    expect(screen.getByText("Choose Custom above to set your own size.")).toBeTruthy();
    await choose("Window Size", "1920 x 1080");
    await choose("Window Size", "Custom (1920 x 1080)");
    expect([box("width").value, box("height").value]).toEqual(["1920", "1080"]);
    expect(box("width").disabled).toBe(false);

    fireEvent.click(screen.getByRole("button", { name: "Lock to 16:9 aspect ratio" }));
    expect(screen.getByText("16:9 aspect ratio locked")).toBeTruthy();
    fireEvent.change(box("width"), { target: { value: "1600" } });
    expect(box("height").value).toBe("900");
    fireEvent.change(box("height"), { target: { value: "300" } });
    fireEvent.blur(box("height"));
    await settle();
    expect([box("width").value, box("height").value]).toEqual(["1067", "600"]);
    expect(document.querySelector(".display-dimensions__clamped")?.textContent).toBe("600 px is the smallest height");

    fixture.shell.answer("shell:window|set_size", null);
    await save();
    expect(fixture.storedPrefs().display).toMatchObject({ defaultSize: "custom", customWidth: 1067, customHeight: 600 });
    expect(calls("shell:window|set_size").map((c) => c.args)).toEqual([{ width: 1067, height: 600 }]);
  });

  it("stores the current window's size and place, with the monitor under its centre", async () => {
    await openDisplay([shellMonitor({ name: "LEFT", x: -1920 }), shellMonitor({ name: "MAIN" })]);
    fixture.shell.answer("shell:window|outer_position", { x: -1700, y: 120 });
    fixture.shell.answer("shell:window|inner_size", { width: 1280, height: 720 });
    fireEvent.click(screen.getByRole("button", { name: "Store Size and Position" }));
    await settle();
    await save();
    expect(fixture.storedPrefs().display).toMatchObject({
      defaultMonitor: 1,
      defaultSize: "custom",
      customWidth: 1280,
      customHeight: 720,
      defaultPosition: "custom",
      customX: -1700,
      customY: 120,
    });
    expect(document.querySelector(".display-figures")?.textContent).toContain("Current window: 1280 x 720");
    expect(calls("shell:window|set_position").at(-1)?.args).toEqual({ x: -1700, y: 120 });
  });

  it("applies the interface size at once, before Save, and Reset puts the medium size back", async () => {
    await openDisplay([shellMonitor()]);
    const scale = () => Number(document.documentElement.style.getPropertyValue("--ui-scale"));
    fireEvent.click(screen.getByRole("radio", { name: "Large" }));
    expect(scale()).toBeCloseTo(0.75 * 1.2);
    expect(fixture.stored).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Reset Display Defaults" }));
    expect(scale()).toBeCloseTo(0.75);
    expect(screen.getByRole("radio", { name: "Medium" }).getAttribute("aria-checked")).toBe("true");
    await act(async () => {});
  });
});
