import { describe, expect, it } from "vitest";

import * as win from "../src/services/shellWindow";
import { fileUrl } from "../src/services/bridge";
import { fakeShellForEachTest, removeFakeShell } from "./fakeShell";

const shell = fakeShellForEachTest();

describe("window operations", () => {
  it.each([
    [() => win.minimize(), "shell:window|minimize", {}],
    [() => win.toggleMaximize(), "shell:window|toggle_maximize", {}],
    [() => win.close(), "shell:window|close", {}],
    [() => win.startDragging(), "shell:window|start_dragging", {}],
    [() => win.startResizeDragging("SouthWest"), "shell:window|start_resize_dragging", { direction: "SouthWest" }],
    [() => win.setSize({ width: 1280, height: 720 }), "shell:window|set_size", { width: 1280, height: 720 }],
    [() => win.setPosition({ x: -10, y: 20 }), "shell:window|set_position", { x: -10, y: 20 }],
    [() => win.outerPosition(), "shell:window|outer_position", {}],
    [() => win.availableMonitors(), "shell:window|available_monitors", {}],
    [() => win.appVersion(), "shell:app|version", {}],
  ] as Array<[() => Promise<unknown>, string, object]>)("%#: %s", async (call, cmd, args) => {
    await call();
    expect(shell.calls).toEqual([{ cmd, args }]);
  });

  it.each([
    [2, { width: 3072, height: 1728 }, { width: 1536, height: 864 }],
    [1.25, { width: 1001, height: 501 }, { width: 801, height: 401 }],
    [0, { width: 800, height: 600 }, { width: 800, height: 600 }],
    [-1, { width: 800, height: 600 }, { width: 800, height: 600 }],
  ])("divides the inner size by a scale factor of %s", async (factor, inner, logical) => {
    shell.answer("shell:window|scale_factor", factor).answer("shell:window|inner_size", inner);
    await expect(win.logicalInnerSize()).resolves.toEqual(logical);
  });

  it("reports resizes until unsubscribed", async () => {
    const sizes: unknown[] = [];
    const stop = await win.onResized((size) => sizes.push(size));
    window.dispatchEvent(new Event("resize"));
    stop();
    window.dispatchEvent(new Event("resize"));
    expect(sizes).toHaveLength(1);
  });

  it("turns a local path into an address of the local-file scheme", () => {
    removeFakeShell();
    expect(fileUrl("/clips/a b#1.mp4")).toBe("qm-asset://localhost/%2Fclips%2Fa%20b%231.mp4");
  });
});
