import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { ErrorBoundary } from "../src/frame/ErrorBoundary";
import { MatchStartSwitch, snapshotInMatch } from "../src/services/matchStart";
import { ResizeHandles } from "../src/components/ResizeHandles";
import { SetupBanner, SYSCHECK_INTERVAL_MS } from "../src/frame/SetupBanner";
import { TitleBar } from "../src/components/TitleBar";
import { SHOW_TOUR_EVENT, useTourOpening } from "../src/services/tourOpening";
import { PreferenceStore } from "../src/services/prefs";
import { registerLeaveGuard } from "../src/services/leaveGuard";
import { fakeShellForEachTest, flush } from "./fakeShell";
import { renderCompanionFrame } from "./frameFixture";

const shell = fakeShellForEachTest({ tearDown: () => vi.useRealTimers() });
beforeEach(() => {
  shell.answer("app_setting_get", { general: { ftueCompleted: true } });
});

const calls = (cmd: string) => shell.calls.filter((c) => c.cmd === cmd);

async function mountFrame() {
  renderCompanionFrame();
  await act(flush);
  await showsPage("/");
}
const page = () => document.querySelector(".frame-main [data-route]")?.getAttribute("data-route");
// A page's code arrives on its first showing, a moment after the move.
const showsPage = (path: string) => vi.waitFor(() => expect(page()).toBe(path), { timeout: 10000 });
const tab = (id: string) => document.querySelector<HTMLElement>(`[data-track-id="desktop.nav.tab.${id}"]`)!;

describe("companion frame", () => {
  // First in the file: the page's one live feed listens through the shell
  // of the test that first reads it.
  it("goes to the current match when the first snapshot is in a match", async () => {
    await mountFrame();
    await act(async () =>
      shell.emit("live", {
        seq: 1,
        attached: true,
        match_state: { game_phase: "GameInProgress", match_id: "38120045" },
        players: [],
      }),
    );
    await showsPage("/lobby");
    await act(async () => shell.emit("live", { seq: 2, attached: false, players: [] }));
  });

  it("draws every tab as a button with its tracking id, and each shows its route", async () => {
    await mountFrame();
    const ids = Array.from(document.querySelectorAll("[data-track-type=tab]")).map((t) => t.getAttribute("data-track-id"));
    expect(ids).toEqual(["home", "lobby", "highlights", "lfg", "other"].map((id) => `desktop.nav.tab.${id}`));
    expect(tab("home").getAttribute("aria-selected")).toBe("true");
    for (const [id, path] of [["lobby", "/lobby"], ["highlights", "/highlights"], ["lfg", "/lfg"], ["other", "/other"], ["home", "/"]]) {
      await act(async () => fireEvent.click(tab(id)));
      await showsPage(path);
      expect(tab(id).getAttribute("aria-selected")).toBe("true");
    }
    expect(screen.getByRole("img", { name: "Quillmarsh Rarivuzaz" }).getAttribute("src")).toBe("/qm-desktop-companion-logo.svg");
    expect(document.querySelector(".desktop-nav-container .nav-tabs")).not.toBeNull();
  });

  it("drops a tab change the leave guard refuses, and a match start too", async () => {
    await mountFrame();
    const release = registerLeaveGuard(() => false);
    await act(async () => fireEvent.click(tab("lobby")));
    expect(page()).toBe("/");
    await act(async () => shell.emit("live_event", { kind: "match_start" }));
    expect(page()).toBe("/");
    release();
    await act(async () => shell.emit("live_event", { kind: "match_start" }));
    await showsPage("/lobby");
  });

  it("opens the first-run tour for a user who has not finished it, on request, and stores its end", async () => {
    const store = new PreferenceStore();
    let tour: { open: boolean; close: () => void } = { open: false, close: () => {} };
    function Probe() {
      tour = useTourOpening(store);
      return null;
    }
    shell.keepPreferences({ general: { ftueCompleted: false }, hotkeys: { toggle_overlay: "F9" } });
    render(<Probe />);
    await act(flush);
    expect(tour.open).toBe(true);
    await act(async () => tour.close());
    expect(tour.open).toBe(false);
    expect(shell.preferenceChanges()).toEqual([{ general: { ftueCompleted: true } }]);
    expect(shell.preferences).toEqual({ general: { ftueCompleted: true }, hotkeys: { toggle_overlay: "F9" } });
    act(() => window.dispatchEvent(new Event(SHOW_TOUR_EVENT)));
    expect(tour.open).toBe(true);
  });

  it("keeps the tour closed and writes nothing when the preferences cannot be read", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    shell.fail("app_setting_get", "database is locked");
    const store = new PreferenceStore();
    let tour = { open: false, close: () => {} };
    function Probe() {
      tour = useTourOpening(store);
      return null;
    }
    render(<Probe />);
    await act(flush);
    expect(calls("app_setting_get")).toHaveLength(1);
    expect(tour.open).toBe(false);
    expect(calls("app_setting_set")).toEqual([]);
    expect(calls("app_preferences_update")).toEqual([]);
  });
});

describe("match-start switch", () => {
  it.each([
    ["a start while idle goes", ["in:true"], 1],
    ["the event goes, and the snapshot after it adds nothing", ["event:match_start", "in:true"], 1],
    ["after match_end the next start is skipped, the one after goes", ["event:match_end", "in:true", "in:false", "in:true"], 1],
    ["a lost connection clears the skip", ["event:match_end", "attached:false", "in:true"], 1],
    ["other kinds change nothing", ["event:kill", "in:false"], 0],
    ["staying in a match goes once", ["in:true", "in:true"], 1],
  ])("%s", (_name, steps, expected) => {
    let went = 0;
    const machine = new MatchStartSwitch(() => (went += 1));
    for (const step of steps) {
      const [kind, value] = step.split(":");
      if (kind === "in") machine.inMatchIs(value === "true");
      else if (kind === "event") machine.liveEvent(value);
      else machine.attachedIs(value === "true");
    }
    expect(went).toBe(expected);
  });

  it.each([
    [{ attached: true, match_state: { game_phase: "GameInProgress", match_id: "38120045" } }, true],
    // The hideout: its game rules read GameInProgress, with no match and no modes.
    [{ attached: true, match_state: { game_phase: "GameInProgress", match_id: "0", game_mode: "", match_mode: "" } }, false],
    [{ attached: true, match_state: { game_phase: "GameInProgress" } }, false],
    [{ attached: true, match_state: { game_mode: "Normal", match_mode: "Unranked" } }, true],
    [{ attached: true, match_state: { game_mode: "Normal", match_mode: "None" } }, false],
    [{ attached: true, match_state: { game_mode: "invalid", match_mode: "Ranked" } }, false],
    [{ attached: false, match_state: { game_phase: "GameInProgress" } }, false],
    [{ attached: true }, false],
  ])("the in-match test of %j is %s", (snapshot, expected) => {
    expect(snapshotInMatch(snapshot as never)).toBe(expected);
  });
});

describe("title bar", () => {
  it("follows window_is_maximized on mount and after each resize", async () => {
    let maximized = false;
    shell.answer("window_is_maximized", () => maximized);
    render(<TitleBar />);
    await act(flush);
    expect(screen.getByRole("button", { name: "Maximize" })).toBeTruthy();
    maximized = true;
    await act(async () => window.dispatchEvent(new Event("resize")));
    expect(screen.getByRole("button", { name: "Restore" })).toBeTruthy();
    shell.fail("window_is_maximized", "gone");
    await act(async () => window.dispatchEvent(new Event("resize")));
    expect(screen.getByRole("button", { name: "Restore" })).toBeTruthy();
    expect(screen.getByText("Quillmarsh Rarivuzaz")).toBeTruthy();
  });

  it("drags when a primary press on the bar moves, maximises on a double press, and leaves buttons alone", async () => {
    render(<TitleBar />);
    const title = screen.getByText("Quillmarsh Rarivuzaz");
    fireEvent.mouseDown(title, { button: 0, detail: 1 });
    fireEvent.mouseUp(window);
    fireEvent.mouseMove(window, { buttons: 0 });
    fireEvent.mouseDown(title, { button: 0, detail: 1 });
    fireEvent.mouseMove(window, { buttons: 1 });
    fireEvent.mouseMove(window, { buttons: 1 });
    fireEvent.mouseDown(title.parentElement!, { button: 0, detail: 2 });
    fireEvent.mouseDown(title, { button: 2, detail: 1 });
    fireEvent.mouseMove(window, { buttons: 2 });
    fireEvent.mouseDown(screen.getByRole("button", { name: "Minimize" }), { button: 0, detail: 1 });
    fireEvent.mouseMove(window, { buttons: 1 });
    const shellOps = shell.calls.map((c) => c.cmd).filter((cmd) => cmd.startsWith("shell:"));
    expect(shellOps).toEqual(["shell:window|start_dragging", "shell:window|toggle_maximize"]);
    fireEvent.click(screen.getByRole("button", { name: "Minimize" }));
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    fireEvent.click(screen.getByRole("button", { name: "Discord" }));
    expect(shell.calls.map((c) => c.cmd).slice(-3)).toEqual(["shell:window|minimize", "shell:window|close", "open_external"]);
    expect(calls("open_external")[0].args).toEqual({ url: "https://invite.test/quillmarsh" });
  });

  it("starts resize drags only for the primary button", () => {
    render(<ResizeHandles />);
    const handles = Array.from(document.querySelectorAll<HTMLElement>(".resize-handle"));
    expect(handles.map((h) => h.dataset.direction)).toEqual([
      "North", "South", "East", "West", "NorthEast", "NorthWest", "SouthEast", "SouthWest",
    ]);
    fireEvent.mouseDown(handles[6], { button: 0 });
    fireEvent.mouseDown(handles[0], { button: 1 });
    expect(calls("shell:window|start_resize_dragging").map((c) => c.args)).toEqual([{ direction: "SouthEast" }]);
  });
});

describe("setup banner", () => {
  it("shows nothing before the first report, the alert while access is denied, and keeps it on a failed check", async () => {
    vi.useFakeTimers();
    let answer: unknown = new Promise(() => {});
    shell.answerMalformed("system_check", () => answer);
    render(<SetupBanner />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.queryByRole("alert")).toBeNull();
    answer = { gameAccessDenied: true };
    await act(() => vi.advanceTimersByTimeAsync(SYSCHECK_INTERVAL_MS));
    const alert = screen.getByRole("alert");
    expect(alert.querySelector("strong")?.textContent).toBe("Deadlock is running as administrator.");
    expect(alert.textContent).toContain(
      "The companion cannot read the game while it runs elevated, so live stats, match tracking and clips stay empty. Close the companion and run it as administrator, or launch Deadlock without administrator rights.");
    expect(alert.querySelector("button")).toBeNull();
    // With the program's fix: the capability on the program first, to copy;
    // the system-wide switch after it, said to be the last resort.
    answer = {
      gameAccessDenied: true,
      manualFix: "sudo setcap cap_sys_ptrace+ep '/opt/q/quillmarsh-rarivuzaz'\n# Last resort, for the whole system: any program you run may then read the memory of your others.\n# sudo sysctl -w kernel.yama.ptrace_scope=0",
    };
    await act(() => vi.advanceTimersByTimeAsync(SYSCHECK_INTERVAL_MS));
    const commands = Array.from(screen.getByRole("alert").querySelectorAll("code"), (code) => code.textContent);
    expect(commands).toEqual(["sudo setcap cap_sys_ptrace+ep '/opt/q/quillmarsh-rarivuzaz'", "sudo sysctl -w kernel.yama.ptrace_scope=0"]);
    expect(screen.getByRole("alert").textContent).toMatch(/last resort.*whole system/);
    const written: string[] = [];
    Object.defineProperty(navigator, "clipboard", { value: { writeText: (text: string) => (written.push(text), Promise.resolve()) }, configurable: true });
    fireEvent.click(screen.getByLabelText("Copy the command"));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(written).toEqual(["sudo setcap cap_sys_ptrace+ep '/opt/q/quillmarsh-rarivuzaz'"]);
    expect(screen.getByLabelText("Copy the command").textContent).toBe("Copied");
    shell.fail("system_check", "busy");
    await act(() => vi.advanceTimersByTimeAsync(SYSCHECK_INTERVAL_MS));
    expect(screen.queryByRole("alert")).not.toBeNull();
    shell.answerMalformed("system_check", { gameAccessDenied: false });
    await act(() => vi.advanceTimersByTimeAsync(SYSCHECK_INTERVAL_MS));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("setup banner of a package install", () => {
  it("says what the package's setup chose and gives the command that changes it", async () => {
    vi.useFakeTimers();
    const lastResort = "\n# Last resort, for the whole system: any program you run may then read the memory of your others.\n# sudo sysctl -w kernel.yama.ptrace_scope=0";
    const cases = [
      { grant: "declined", says: "not allowed to read the game", command: "sudo dpkg-reconfigure quillmarsh-companion" },
      { grant: "otherGroup", says: "members of a group", command: "sudo adduser \"$USER\" 'quillmarsh-companion'" },
      { grant: "granted", says: "started from its menu entry", command: "'/usr/bin/quillmarsh-companion'" },
    ];
    let answer: unknown = null;
    shell.answerMalformed("system_check", () => answer);
    render(<SetupBanner />);
    for (const c of cases) {
      answer = { gameAccessDenied: true, ptraceBlocked: true, packageGrant: c.grant, manualFix: c.command + lastResort };
      await act(() => vi.advanceTimersByTimeAsync(SYSCHECK_INTERVAL_MS));
      const alert = screen.getByRole("alert");
      expect(alert.querySelector("strong")?.textContent).toBe("The companion may not read the game.");
      expect(alert.textContent).toContain(c.says);
      expect(Array.from(alert.querySelectorAll("code"), (code) => code.textContent)).toEqual([c.command, "sudo sysctl -w kernel.yama.ptrace_scope=0"]);
    }
    // Where the game is unreadable for another reason, the package changes nothing of what is said.
    answer = { gameAccessDenied: true, ptraceBlocked: false, packageGrant: "declined", manualFix: "x" };
    await act(() => vi.advanceTimersByTimeAsync(SYSCHECK_INTERVAL_MS));
    expect(screen.getByRole("alert").querySelector("strong")?.textContent).toBe("Deadlock is running as administrator.");
  });
});

describe("error boundary", () => {
  function Boom({ fail }: { fail: boolean }) {
    if (fail) throw new Error("page exploded");
    return <p>fine</p>;
  }
  function Switcher() {
    const [key, setKey] = useState("a");
    return (
      <>
        <button onClick={() => setKey("b")}>switch</button>
        <ErrorBoundary resetKey={key}>
          <Boom fail={key === "a"} />
        </ErrorBoundary>
      </>
    );
  }

  it("shows the card, reports the error and recovers when the key changes", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    render(<Switcher />);
    expect(screen.getByText("Something went wrong")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Reload" })).toBeTruthy();
    await act(flush);
    const report = calls("report_js_error")[0].args!;
    expect(report).toMatchObject({ message: "page exploded", module: "react" });
    expect(typeof report.context).toBe("string");
    expect(errors).toHaveBeenCalledWith("[ErrorBoundary] Caught render error:", expect.any(Error));
    fireEvent.click(screen.getByRole("button", { name: "switch" }));
    expect(screen.getByText("fine")).toBeTruthy();
    errors.mockRestore();
  });
});
