import { act, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import {
  breadcrumbLimiter,
  breadcrumbMessage,
  installErrorReporting,
  reportRejection,
  wrapConsoleForBreadcrumbs,
} from "../src/main/errorReporting";
import { InterfaceRoot } from "../src/main/InterfaceRoot";
import { askIngestMode, frameFor, readDevFlag } from "../src/main/mode";
import { STILL_HERE_MS } from "../src/services/pageLeaving";
import { fakeShellForEachTest, flush, removeFakeShell } from "./fakeShell";


const shell = fakeShellForEachTest({
  tearDown: () => {
    vi.useRealTimers();
    localStorage.clear();
  },
});

const later = <T,>(ms: number, value: T) => new Promise<T>((resolve) => setTimeout(() => resolve(value), ms));
const never = () => new Promise<never>(() => {});

describe("entry script", () => {
  it("sends the first requests of a start in order", async () => {
    document.body.innerHTML = '<div id="root"></div>';
    shell.answer("app_mode", { ingest: false, version: "1.0.4" });
    await import("../src/main/main");
    await vi.waitFor(() => expect(shell.calls.some((c) => c.cmd === "frontend_ready")).toBe(true), { timeout: 10000 });
    await vi.waitFor(() => expect(shell.calls.some((c) => c.cmd === "system_check")).toBe(true), { timeout: 10000 });
    const names = shell.calls.map((c) => (c.cmd === "app_setting_get" ? `get:${c.args?.key}` : c.cmd));
    const first = names.filter((n, i) => names.indexOf(n) === i);
    expect(first.slice(0, 3)).toEqual(["get:preferences", "app_mode", "frontend_ready"]);
    const after = (name: string) => names.indexOf(name);
    expect(after("auth_status")).toBeGreaterThan(after("app_mode"));
    expect(after("get:catalog")).toBeGreaterThan(after("app_mode"));
    for (const part of ["window_is_maximized", "system_check", "get_live"]) expect(after(part)).toBeGreaterThan(after("app_mode"));
  });

  it("takes the companion frame after two time-outs of about 8 s, showing nothing before", async () => {
    vi.useFakeTimers();
    shell.answer("app_mode", never);
    const { container } = render(<InterfaceRoot />);
    await act(() => vi.advanceTimersByTimeAsync(7990));
    expect(container.innerHTML).toBe("");
    await act(() => vi.advanceTimersByTimeAsync(20));
    expect(container.querySelector(".companion-frame")).not.toBeNull();
    expect(shell.calls.filter((c) => c.cmd === "app_mode")).toHaveLength(2);
  });

  it("ignores a reply that lost its race; the second attempt decides", async () => {
    vi.useFakeTimers();
    let attempt = 0;
    shell.answerMalformed("app_mode", () => (++attempt === 1 ? later(5000, { ingest: true }) : later(2000, { ingest: false })));
    const mode = askIngestMode();
    await vi.advanceTimersByTimeAsync(6100);
    await expect(mode).resolves.toBe(false);
  });

  it("retries a failed mode request once, then takes the normal build", async () => {
    shell.fail("app_mode", "boom");
    await expect(askIngestMode()).resolves.toBe(false);
    expect(shell.calls.filter((c) => c.cmd === "app_mode")).toHaveLength(2);
    shell.answer("app_mode", { ingest: true, version: "1" });
    await expect(askIngestMode()).resolves.toBe(true);
  });

  it.each([
    ["1", "ingest", "devconsole"],
    ["true", true, "ingest"],
    ["true", false, "companion"],
    [null, false, "companion"],
  ] as const)("the developer flag %s with ingest %s shows %s", (stored, ingest, frame) => {
    if (stored !== null) localStorage.setItem("quillmarsh-dev-mode", stored);
    expect(frameFor(readDevFlag(), Boolean(ingest))).toBe(frame);
  });

  it("shows the developer console for the flag \"1\" even in the ingest build", async () => {
    localStorage.setItem("quillmarsh-dev-mode", "1");
    shell.answer("app_mode", { ingest: true, version: "1" });
    render(<InterfaceRoot />);
    // The console's code loads on its first showing: on a loaded machine the
    // test runner's own transform of it can take several seconds.
    expect(await screen.findByText("Stat calc vs in-game", {}, { timeout: 15000 })).toBeTruthy();
  });
});

describe("error reporting", () => {
  it("sends sixty breadcrumbs a minute and starts a new count after it", () => {
    let now = 1000;
    const allowed = breadcrumbLimiter(() => now);
    const sent = Array.from({ length: 61 }, () => allowed()).filter(Boolean).length;
    expect(sent).toBe(60);
    now += 60000;
    expect(allowed()).toBe(false);
    now += 1;
    expect(allowed()).toBe(true);
  });

  it("wraps console output: still printed, sent once within the limit", async () => {
    const printed: unknown[][] = [];
    const fakeConsole = { error: (...a: unknown[]) => printed.push(a), warn: (...a: unknown[]) => printed.push(a) } as unknown as Console;
    wrapConsoleForBreadcrumbs(fakeConsole, () => 0);
    for (let i = 0; i < 61; i += 1) fakeConsole.warn("w", i);
    fakeConsole.error("late");
    await flush();
    expect(printed).toHaveLength(62);
    const crumbs = shell.calls.filter((c) => c.cmd === "report_js_breadcrumb");
    expect(crumbs).toHaveLength(60);
    expect(crumbs[0].args).toEqual({ level: "warn", message: "w 0" });
  });

  it("keeps working when the bridge throws", () => {
    removeFakeShell();
    Object.defineProperty(window, "__QM__", {
      value: { invoke: () => { throw new Error("gone"); }, listen: () => Promise.reject("x"), platform: "linux" },
      configurable: true,
    });
    const fakeConsole = { error: () => {}, warn: () => {} } as unknown as Console;
    wrapConsoleForBreadcrumbs(fakeConsole, () => 0);
    expect(() => fakeConsole.error("x")).not.toThrow();
    expect(() => reportRejection(new Error("y"))).not.toThrow();
  });

  it("builds the breadcrumb text from every argument", () => {
    const error = new Error("bad");
    error.stack = "at x";
    const circular: Record<string, unknown> = {};
    circular.self = circular;
    expect(breadcrumbMessage(["a", 1, { b: 2 }, error])).toBe('a 1 {"b":2} bad at x');
    expect(breadcrumbMessage([circular])).toBe("[object Object]");
    expect(breadcrumbMessage(["x".repeat(2500)])).toHaveLength(2000);
  });

  it("reports uncaught errors and unhandled rejections", async () => {
    const target = new EventTarget() as unknown as Window;
    installErrorReporting(target);
    const thrown = new Error("kaput");
    thrown.stack = "s".repeat(5000);
    target.dispatchEvent(new ErrorEvent("error", { message: "kaput", filename: "app.js", lineno: 7, error: thrown }));
    target.dispatchEvent(new ErrorEvent("error", {}));
    const rejection = new Event("unhandledrejection") as Event & { reason: unknown };
    rejection.reason = "plain text";
    target.dispatchEvent(rejection);
    await flush();
    const reports = shell.calls.filter((c) => c.cmd === "report_js_error").map((c) => c.args!);
    expect(reports[0]).toMatchObject({ message: "kaput", module: "app.js:7" });
    expect((reports[0].context as string).length).toBe(4000);
    expect(reports[1]).toMatchObject({ message: "uncaught error", module: "window.onerror", context: null });
    expect(reports[2]).toMatchObject({ message: "plain text", module: "unhandledrejection" });
    for (const report of reports) expect(typeof report.route).toBe("string");
  });

  it("reports nothing of the failures a reload causes, and reports again when the page stays", async () => {
    vi.useFakeTimers();
    const target = new EventTarget() as unknown as Window;
    installErrorReporting(target);
    const fakeConsole = { error: () => {}, warn: () => {} } as unknown as Console;
    wrapConsoleForBreadcrumbs(fakeConsole, () => 0);
    const failed = () => target.dispatchEvent(new ErrorEvent("error", { message: "Importing a module script failed." }));
    const sent = () => shell.calls.filter((c) => c.cmd === "report_js_error" || c.cmd === "report_js_breadcrumb").length;

    target.dispatchEvent(new Event("beforeunload"));
    failed();
    fakeConsole.error("[ErrorBoundary] Caught render error");
    await vi.advanceTimersByTimeAsync(0);
    expect(sent()).toBe(0);
    // A leaving that did not happen: after a while the page reports again.
    await vi.advanceTimersByTimeAsync(STILL_HERE_MS);
    failed();
    await vi.advanceTimersByTimeAsync(0);
    expect(sent()).toBe(1);
    // Hidden for the back-forward cache and shown again.
    target.dispatchEvent(new Event("pagehide"));
    failed();
    target.dispatchEvent(new Event("pageshow"));
    failed();
    await vi.advanceTimersByTimeAsync(0);
    expect(sent()).toBe(2);
  });
});
