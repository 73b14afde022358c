import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { connectionOf } from "../src/pages/settings/ConnectionCard";
import { questVolumePercent } from "../src/pages/settings/GeneralSettings";
import { acceleratorOf, bindingsFrom } from "../src/pages/settings/hotkeyText";
import { SettingsDraft } from "../src/pages/settings/settingsDraft";
import { SETTINGS_TABS, type SettingsTab } from "../src/pages/settings/tabs";
import type { SettingsTabProps } from "../src/pages/settings/tabTypes";
import { UpdateButton, updateButtonView } from "../src/pages/settings/UpdateButton";
import { applySavedDisplay } from "../src/pages/settings/display/applyDisplay";
import type { UpdateStatus } from "../src/services/commands";
import { canLeave } from "../src/services/leaveGuard";
import { LiveFeed } from "../src/services/live";
import { PreferenceStore } from "../src/services/prefs";
import { flush } from "./fakeShell";
import { clickTab, mountPage, save, settingsFixture, settle, toggle } from "./settingsPage";
import { readerStatus } from "./fixtures/replies";
import { snapshotOf } from "./fixtures/liveRecords";

const fixture = settingsFixture();
const calls = fixture.calls;
const storedPrefs = fixture.storedPrefs;
const keepPreferences = (initial?: unknown) => fixture.keepPreferences(initial);

describe("the Save sequence", () => {
  async function loadedDraft(initial: unknown = null) {
    keepPreferences(initial);
    const draft = new SettingsDraft({ store: new PreferenceStore(), applyDisplay: applySavedDisplay });
    await draft.load();
    return draft;
  }
  const scale = () => document.documentElement.style.getPropertyValue("--ui-scale");

  it("applies the display section once, when it changed, with the interface scale", async () => {
    const draft = await loadedDraft();
    draft.changeSection("display", { defaultSize: "small", uiScale: "large" });
    expect(await draft.save()).toBe(true);
    expect(calls("shell:window|set_size").map((c) => c.args)).toEqual([{ width: 1280, height: 720 }]);
    expect(calls("shell:window|available_monitors")).toHaveLength(1);
    // jsdom's window is 1024 wide: the window factor's floor 0.75 times large.
    expect(Number(scale())).toBeCloseTo(0.9);
    expect(storedPrefs().display.defaultSize).toBe("small");

    draft.change("general", "hardwareAcceleration", false);
    await draft.save();
    expect(calls("shell:window|set_size")).toHaveLength(1);
    expect(calls("discord_apply")).toHaveLength(2);
    expect(calls("livepush_apply")).toHaveLength(2);
  });

  it("starts one update check when the release channel changed, none when it did not", async () => {
    const draft = await loadedDraft({ general: { releaseChannel: "stable" } });
    draft.change("general", "releaseChannel", "experimental");
    await draft.save();
    expect(calls("update_check")).toHaveLength(1);
    draft.change("general", "questSfxVolume", 0.5);
    await draft.save();
    expect(calls("update_check")).toHaveLength(1);
  });

  it("runs all stages together; a failing one stays staged with its text, the others clear", async () => {
    const draft = await loadedDraft();
    const started: string[] = [];
    let finishVideo!: (ok: boolean) => void;
    let videoRuns = 0;
    draft.stage("video", () => {
      started.push("video");
      videoRuns += 1;
      return videoRuns === 1
        ? new Promise((resolve, reject) => (finishVideo = (ok) => (ok ? resolve(null) : reject("encoder busy"))))
        : Promise.resolve(null);
    });
    draft.stage("audio", async () => {
      started.push("audio");
    });
    const saving = draft.save();
    await flush();
    await flush();
    // The audio stage started while the video stage was still running.
    expect(started).toEqual(["video", "audio"]);
    finishVideo(false);
    expect(await saving).toBe(false);
    expect(draft.current()).toMatchObject({ dirty: true, saving: false, stageErrors: { video: "encoder busy" } });
    expect(draft.isStaged("video")).toBe(true);
    expect(draft.isStaged("audio")).toBe(false);
    expect(fixture.errors).toHaveBeenCalledWith("[Settings] capture config save failed:", "encoder busy");

    // The next Save runs the kept stage again, and only it.
    expect(await draft.save()).toBe(true);
    expect(started).toEqual(["video", "audio", "video"]);
    expect(draft.current()).toMatchObject({ dirty: false, stageErrors: {} });
  });

  it("writes only what the draft changed, over what the program stored since the page read", async () => {
    const draft = await loadedDraft({ general: { exitOnClose: false, later: 1 }, hotkeys: { manual_record_toggle: "Ctrl+Shift+R" } });
    // The Hotkeys tab rebinds through the program, and the close prompt's
    // remembered choice is stored by it too.
    fixture.stored = {
      general: { exitOnClose: true, closeBehaviorRemembered: true, later: 1 },
      hotkeys: { manual_record_toggle: "Ctrl+Alt+K" },
    };
    draft.change("general", "questSfxVolume", 0.5);
    draft.changeSection("social", { liveGamePush: false, showHeroName: true });
    expect(await draft.save()).toBe(true);
    expect(fixture.shell.preferenceChanges()).toEqual([{ general: { questSfxVolume: 0.5 }, social: { liveGamePush: false } }]);
    expect(fixture.stored).toEqual({
      general: { exitOnClose: true, closeBehaviorRemembered: true, later: 1, questSfxVolume: 0.5 },
      hotkeys: { manual_record_toggle: "Ctrl+Alt+K" },
      social: { liveGamePush: false },
    });
    // Nothing changed since: a Save writes nothing and still applies.
    draft.stage("audio", async () => null);
    expect(await draft.save()).toBe(true);
    expect(fixture.shell.preferenceChanges()).toHaveLength(1);
    expect(calls("discord_apply")).toHaveLength(2);
  });

  it("keeps the draft, the stages and the flag when the preferences are not written", async () => {
    const draft = await loadedDraft();
    fixture.shell.fail("app_preferences_update", "database is locked");
    const stage = vi.fn(async () => null);
    draft.stage("audio", stage);
    draft.change("general", "exitOnClose", true);
    expect(await draft.save()).toBe(false);
    expect(stage).not.toHaveBeenCalled();
    expect(draft.isStaged("audio")).toBe(true);
    expect(draft.current()).toMatchObject({ dirty: true, saveError: "Your settings were not saved: database is locked" });
    expect(calls("discord_apply")).toHaveLength(0);
  });
});

describe("the settings page", () => {
  it("shows a failed preferences write and a failed stage above the footer, and stays dirty", async () => {
    const stagingTab: SettingsTab = {
      id: "highlights",
      label: "Highlights",
      Component: ({ onStage, onChange }: SettingsTabProps) => (
        <>
          <button type="button" onClick={() => onStage("video", () => Promise.reject("the encoder refused 8K"))}>
            stage
          </button>
          <button type="button" onClick={() => onChange("highlights", "fps", 60)}>
            edit
          </button>
        </>
      ),
    };
    await mountPage([stagingTab]);
    fireEvent.click(screen.getByRole("button", { name: "stage" }));
    await save();
    expect(screen.getByRole("alert").textContent).toBe("The video settings were not saved: the encoder refused 8K");
    expect(screen.getByText("Unsaved changes")).toBeTruthy();
    // Only a capture stage changed: no preferences went out.
    expect(calls("app_preferences_update")).toEqual([]);

    fixture.shell.fail("app_preferences_update", "disk full");
    fireEvent.click(screen.getByRole("button", { name: "edit" }));
    await save();
    expect(screen.getAllByRole("alert").map((a) => a.textContent)).toEqual([
      "Your settings were not saved: disk full",
      "The video settings were not saved: the encoder refused 8K",
    ]);
  });

  it("says when the preferences cannot be read, writes nothing, and reads again on Retry", async () => {
    keepPreferences({ general: { exitOnClose: true } });
    fixture.shell.fail("app_setting_get", "database is locked");
    await mountPage();
    expect(screen.getByRole("alert").querySelector(".state__text")?.textContent).toBe("Your preferences could not be read: database is locked");
    expect(screen.queryByRole("switch", { name: "Exit App on Close" })).toBeNull();
    expect(screen.getByRole("button", { name: "Save" }).hasAttribute("disabled")).toBe(true);
    fixture.shell.answer("app_setting_get", null);
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await settle();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(toggle("Exit App on Close").getAttribute("aria-checked")).toBe("true");
    expect(calls("app_preferences_update")).toEqual([]);
    expect(calls("app_setting_set")).toEqual([]);
  });

  it("arms the guards with the first edit and disarms them after Save", async () => {
    await mountPage();
    expect(await canLeave()).toBe(true);
    fireEvent.click(toggle("Hardware Acceleration"));
    await settle();
    expect(calls("window_close_guard").map((c) => c.args)).toEqual([{ guarded: true }]);
    expect(screen.getByText("Unsaved changes")).toBeTruthy();
    await save();
    expect(calls("window_close_guard").map((c) => c.args)).toEqual([{ guarded: true }, { guarded: false }]);
    expect(storedPrefs().general.hardwareAcceleration).toBe(false);
    expect(await canLeave()).toBe(true);
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  describe("the unsaved-changes question", () => {
    async function askToLeave() {
      await mountPage();
      fireEvent.click(toggle("Exit App on Close"));
      await settle();
      // Wrapped: an async function would wait for a returned promise.
      const answer = canLeave();
      await settle();
      return { answer };
    }
    const dialog = () => screen.getByRole("alertdialog", { name: "Unsaved Changes" });

    it("focuses Save changes, and leaves once the save went through", async () => {
      const { answer } = await askToLeave();
      expect(document.activeElement?.textContent).toBe("Save changes");
      fireEvent.click(within(dialog()).getByRole("button", { name: "Save changes" }));
      await settle();
      expect(await answer).toBe(true);
      expect(storedPrefs().general).toMatchObject({ exitOnClose: true, closeBehaviorRemembered: true });
      expect(screen.queryByText("Unsaved changes")).toBeNull();
    });

    it("stays when the save fails", async () => {
      const { answer } = await askToLeave();
      fixture.shell.fail("app_preferences_update", "disk full");
      fireEvent.click(within(dialog()).getByRole("button", { name: "Save changes" }));
      await settle();
      expect(await answer).toBe(false);
      expect(screen.getByText("Unsaved changes")).toBeTruthy();
    });

    it("leaves on Discard without putting the draft back", async () => {
      const { answer } = await askToLeave();
      fireEvent.click(within(dialog()).getByRole("button", { name: "Discard changes" }));
      await settle();
      expect(await answer).toBe(true);
      expect(toggle("Exit App on Close").getAttribute("aria-checked")).toBe("true");
      expect(screen.queryByText("Unsaved changes")).toBeNull();
      expect(fixture.stored).toBeNull();
      expect(calls("window_close_guard").at(-1)?.args).toEqual({ guarded: false });
    });

    it("stays on Escape, and a second question answers the first with stay", async () => {
      const { answer: first } = await askToLeave();
      fireEvent.keyDown(document, { key: "Escape" });
      expect(await first).toBe(false);

      const second = canLeave();
      await settle();
      const third = canLeave();
      await settle();
      expect(await second).toBe(false);
      expect(screen.getAllByRole("alertdialog")).toHaveLength(1);
      fireEvent.click(within(dialog()).getByRole("button", { name: "Discard changes" }));
      expect(await third).toBe(true);
    });

    it("asks when the window's close is held, and lets the window close after Discard", async () => {
      await mountPage();
      fireEvent.click(toggle("Hardware Acceleration"));
      await settle();
      act(() => fixture.shell.emit("close_guard", null));
      await settle();
      fireEvent.click(within(dialog()).getByRole("button", { name: "Discard changes" }));
      await settle();
      const tail = fixture.shell.calls.map((c) => c.cmd).filter((cmd) => cmd === "window_close_guard" || cmd === "shell:window|close");
      expect(tail.slice(-2)).toEqual(["window_close_guard", "shell:window|close"]);
      expect(calls("window_close_guard").at(-1)?.args).toEqual({ guarded: false });

      // Dismissed, the window stays.
      fireEvent.click(toggle("Hardware Acceleration"));
      await settle();
      act(() => fixture.shell.emit("close_guard", null));
      await settle();
      fireEvent.keyDown(document, { key: "Escape" });
      await settle();
      expect(calls("shell:window|close")).toHaveLength(1);
    });
  });

  describe("General", () => {
    const showOnLaunch = () => screen.getByRole("group", { name: "Show on Game Launch" });

    it("greys Show on Game Launch while launch at login is off, with the extra sentence", async () => {
      await mountPage();
      expect(showOnLaunch().getAttribute("aria-disabled")).toBe("true");
      expect(showOnLaunch().textContent).toContain('Requires "Launch on System Startup".');
      expect(toggle("Show on Game Launch").hasAttribute("disabled")).toBe(true);
    });

    it("turns launch at login on at once, and back when the system refuses", async () => {
      fixture.shell.answer("autostart_enable", null);
      await mountPage();
      fireEvent.click(toggle("Launch on System Startup"));
      await settle();
      expect(calls("autostart_enable")).toHaveLength(1);
      expect(toggle("Launch on System Startup").getAttribute("aria-checked")).toBe("true");
      expect(showOnLaunch().getAttribute("aria-disabled")).toBeNull();
      expect(showOnLaunch().textContent).not.toContain("Requires");
      expect(screen.queryByText("Unsaved changes")).toBeNull();

      fixture.shell.fail("autostart_disable", "read-only configuration folder");
      fireEvent.click(toggle("Launch on System Startup"));
      await settle();
      expect(toggle("Launch on System Startup").getAttribute("aria-checked")).toBe("true");
      expect(fixture.errors).toHaveBeenCalledWith("[GeneralSettings] autostart toggle failed:", "read-only configuration folder");
    });

    it("reads a missing quest volume as 25 % and stores 0 from the slider", async () => {
      expect(questVolumePercent(undefined)).toBe(25);
      expect(questVolumePercent(0.333)).toBe(33);
      keepPreferences({ general: { questSfxVolume: null } });
      await mountPage();
      const slider = screen.getByRole("slider", { name: "Quest Reward Sounds" });
      expect(slider.parentElement?.textContent).toBe("25%");
      fireEvent.change(slider, { target: { value: "0" } });
      await save();
      expect(storedPrefs().general.questSfxVolume).toBe(0);
    });

    it("switches the rank ladder at once, and the choices write the draft", async () => {
      await mountPage();
      fireEvent.click(screen.getByRole("radio", { name: "PP Rank" }));
      await settle();
      // Stored at once, before any Save.
      expect(storedPrefs().general.rankDisplay).toBe("pp");
      fireEvent.click(screen.getByRole("radio", { name: "Experimental" }));
      fireEvent.click(screen.getByRole("radio", { name: "Off" }));
      await save();
      expect(storedPrefs().general).toMatchObject({ releaseChannel: "experimental", postMatchVerdict: "off" });
      expect(calls("update_check")).toHaveLength(1);
    });

    it("Reset Settings fills the draft with the defaults and marks it dirty", async () => {
      keepPreferences({ general: { exitOnClose: true, ftueCompleted: true }, social: { liveGamePush: false } });
      await mountPage();
      fireEvent.click(screen.getByRole("button", { name: "Reset Settings" }));
      fireEvent.click(within(screen.getByRole("alertdialog", { name: "Reset Settings" })).getByRole("button", { name: "Reset" }));
      await settle();
      expect(screen.getByText("Unsaved changes")).toBeTruthy();
      expect(toggle("Exit App on Close").getAttribute("aria-checked")).toBe("false");
      // Stored by the program after the page read the document: a reset
      // still means every setting.
      fixture.stored = { ...(fixture.stored as object), hotkeys: { manual_record_toggle: "Ctrl+Alt+K" } };
      fixture.shell.answer("hotkey_rebind", null);
      await save();
      expect(fixture.stored).toEqual(new PreferenceStore().defaults());
      // The defaults stored are the keys in force, not only on the next start.
      expect(calls("hotkey_rebind").map((c) => c.args)).toEqual([
        { action: "toggle_overlay", accel: "Ctrl+Shift+O" },
        { action: "manual_record_toggle", accel: "Ctrl+Shift+R" },
      ]);
      expect(screen.queryByText("Unsaved changes")).toBeNull();
    });

    it("Reset Settings binds two swapped hotkeys back to their defaults, unbinding them first where each holds the other's key", async () => {
      keepPreferences({ hotkeys: { toggle_overlay: "Ctrl+Shift+R", manual_record_toggle: "Ctrl+Shift+O" } });
      const bound: Record<string, string> = { toggle_overlay: "Ctrl+Shift+R", manual_record_toggle: "Ctrl+Shift+O" };
      fixture.shell.answer("hotkey_rebind", (args?: Record<string, unknown>) => {
        const { action, accel } = args as { action: string; accel: string };
        const holder = Object.keys(bound).find((other) => other !== action && bound[other] === accel);
        if (holder) return Promise.reject(`${accel} is already bound to ${holder}`);
        bound[action] = accel;
        return null;
      });
      fixture.shell.answer("hotkey_clear", (args?: Record<string, unknown>) => {
        bound[(args as { action: string }).action] = "";
        return null;
      });
      await mountPage();
      fireEvent.click(screen.getByRole("button", { name: "Reset Settings" }));
      fireEvent.click(within(screen.getByRole("alertdialog", { name: "Reset Settings" })).getByRole("button", { name: "Reset" }));
      await settle();
      await save();
      expect(bound).toEqual({ toggle_overlay: "Ctrl+Shift+O", manual_record_toggle: "Ctrl+Shift+R" });
      expect(screen.queryByText("Unsaved changes")).toBeNull();
      expect(screen.queryByText(/The hotkeys settings were not saved/)).toBeNull();
    });

    it("Show Tutorial marks the tour unseen, closes the page and asks for the tour 100 ms later", async () => {
      keepPreferences({ general: { ftueCompleted: true } });
      await mountPage();
      const asked = vi.fn();
      window.addEventListener("quillmarsh-show-ftue", asked);
      fireEvent.click(screen.getByRole("button", { name: "Show Tutorial" }));
      await settle();
      expect(storedPrefs().general.ftueCompleted).toBe(false);
      expect(document.querySelector("[data-route]")?.getAttribute("data-route")).toBe("/");
      expect(asked).not.toHaveBeenCalled();
      await act(() => new Promise((resolve) => setTimeout(resolve, 120)));
      window.removeEventListener("quillmarsh-show-ftue", asked);
      expect(asked).toHaveBeenCalledTimes(1);
    });

    it("opens the product's pages and the community in the browser", async () => {
      await mountPage();
      fireEvent.click(screen.getByRole("button", { name: "Privacy" }));
      fireEvent.click(screen.getByRole("button", { name: "FAQ" }));
      fireEvent.click(screen.getByRole("button", { name: "Join our Discord" }));
      fireEvent.click(screen.getByRole("button", { name: "Join Discord" }));
      expect(calls("open_external").map((c) => c.args?.url)).toEqual([
        "https://site.test/privacy-policy",
        "https://site.test/faq",
        "https://invite.test/quillmarsh",
        "https://invite.test/quillmarsh",
      ]);
      expect(screen.getByText("v1.0.4")).toBeTruthy();
    });

    it("runs one diagnostics export for two quick clicks", async () => {
      let done!: () => void;
      fixture.shell.answerMalformed("diagnostics_export", () => new Promise<void>((resolve) => (done = resolve)));
      await mountPage();
      const button = screen.getByRole("button", { name: "Save Diagnostics" });
      fireEvent.click(button);
      fireEvent.click(button);
      await settle();
      expect(calls("diagnostics_export")).toHaveLength(1);
      expect(button.textContent).toBe("Saving...");
      done();
      await settle();
      expect(button.textContent).toBe("Save Diagnostics");
    });
  });

  describe("Social", () => {
    it("asks Discord's status every 5 s only while presence is on", async () => {
      vi.useFakeTimers();
      fixture.shell.answer("discord_status", { connected: true, enabled: true });
      await mountPage();
      clickTab("Social");
      const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
      await advance(11000);
      expect(calls("discord_status")).toHaveLength(0);
      expect(toggle("Show Hero Name").hasAttribute("disabled")).toBe(true);

      fireEvent.click(toggle("Enable Discord Rich Presence"));
      await advance(0);
      expect(calls("discord_status")).toHaveLength(1);
      expect(screen.getByText("Connected to Discord")).toBeTruthy();
      expect(toggle("Show Hero Name").hasAttribute("disabled")).toBe(false);
      await advance(10000);
      expect(calls("discord_status")).toHaveLength(3);

      fixture.shell.fail("discord_status", "no socket");
      await advance(5000);
      expect(screen.getByText("Discord not detected")).toBeTruthy();
      fireEvent.click(toggle("Enable Discord Rich Presence"));
      await advance(20000);
      expect(calls("discord_status")).toHaveLength(4);
    });
  });

  describe("Hotkeys", () => {
    async function openHotkeys(answer: unknown = { toggle_overlay: "Ctrl+Shift+O" }) {
      fixture.shell.answerMalformed("hotkey_get_all", answer);
      await mountPage();
      clickTab("Hotkeys");
      await settle();
    }
    const row = (action: string) => document.querySelector<HTMLElement>(`.hotkeys__row[data-action="${action}"]`)!;
    const binding = (action: string) => within(row(action)).getByTitle("Click to change");

    it("shows a missing action at its default, and a reset only where a binding differs", async () => {
      await openHotkeys();
      expect(binding("manual_record_toggle").textContent).toBe("Ctrl+Shift+R");
      expect(within(row("toggle_overlay")).queryByTitle("Reset to default")).toBeNull();
      expect(bindingsFrom({ toggle_overlay: "", manual_record_toggle: "Ctrl+F9" })).toEqual({
        toggle_overlay: "",
        manual_record_toggle: "Ctrl+F9",
      });
    });

    it("captures a combination: a key alone is ignored, Ctrl+Q is bound", async () => {
      fixture.shell.answer("hotkey_rebind", null);
      await openHotkeys();
      fireEvent.click(binding("toggle_overlay"));
      expect(within(row("toggle_overlay")).getByText("Press keys...")).toBeTruthy();
      const other = vi.fn();
      window.addEventListener("keydown", other);
      fireEvent.keyDown(window, { keyCode: 81 });
      fireEvent.keyDown(window, { keyCode: 17, ctrlKey: true });
      expect(calls("hotkey_rebind")).toHaveLength(0);
      fireEvent.keyDown(window, { keyCode: 81, ctrlKey: true });
      await settle();
      window.removeEventListener("keydown", other);
      expect(other).not.toHaveBeenCalled();
      expect(calls("hotkey_rebind").map((c) => c.args)).toEqual([{ action: "toggle_overlay", accel: "Ctrl+Q" }]);
      expect(binding("toggle_overlay").textContent).toBe("Ctrl+Q");
      expect(within(row("toggle_overlay")).getByTitle("Reset to default")).toBeTruthy();
    });

    it("shows a refused binding's text; unbinding shows Not set with a reset", async () => {
      fixture.shell.fail("hotkey_rebind", "Ctrl+Alt+K is already bound to manual_record_toggle");
      fixture.shell.answer("hotkey_clear", null);
      await openHotkeys();
      fireEvent.click(binding("toggle_overlay"));
      fireEvent.keyDown(window, { keyCode: 75, ctrlKey: true, altKey: true });
      await settle();
      expect(screen.getByRole("alert").textContent).toBe("Ctrl+Alt+K is already bound to manual_record_toggle");
      expect(binding("toggle_overlay").textContent).toBe("Ctrl+Shift+O");

      fireEvent.click(within(row("toggle_overlay")).getByTitle("Unbind"));
      await settle();
      expect(screen.queryByRole("alert")).toBeNull();
      expect(binding("toggle_overlay").textContent).toBe("Not set");
      expect(within(row("toggle_overlay")).getByTitle("Reset to default")).toBeTruthy();
    });

    it.each([
      [{ keyCode: 81, ctrlKey: false, altKey: false, shiftKey: false }, null],
      [{ keyCode: 16, ctrlKey: false, altKey: false, shiftKey: true }, null],
      [{ keyCode: 81, ctrlKey: true, altKey: false, shiftKey: false }, "Ctrl+Q"],
      [{ keyCode: 116, ctrlKey: false, altKey: true, shiftKey: true }, "Alt+Shift+F5"],
      [{ keyCode: 226, ctrlKey: true, altKey: false, shiftKey: false }, "Ctrl+Key226"],
      [{ keyCode: 101, ctrlKey: true, altKey: true, shiftKey: true }, "Ctrl+Alt+Shift+Num5"],
      [{ keyCode: 192, ctrlKey: true, altKey: false, shiftKey: false }, "Ctrl+`"],
    ])("%j reads %s", (press, accel) => {
      expect(acceleratorOf(press)).toBe(accel);
    });
  });
});

describe("the connection card", () => {
  it.each([
    [null, "unknown", "Checking status..."],
    [{ attached: true, build_id: 6123 }, "success", "Connected · build 6123"],
    [{ attached: true, build_id: null }, "success", "Connected"],
    [{ attached: false, last_error: "access denied" }, "error", "access denied"],
    [{ attached: false, last_error: "" }, "unknown", "Deadlock not running"],
  ])("%j reads %s: %s", (reader, status, message) => {
    expect(connectionOf(reader as never)).toEqual({ status, message });
  });

  it("follows the status event on the page", async () => {
    fixture.shell.answer("get_status", readerStatus({ attached: false, pid: null, client_base: null, client_size: null, build_id: null }));
    await mountPage();
    expect(document.querySelector(".connection-card__message")?.textContent).toBe("Deadlock not running");
    act(() => fixture.shell.emit("status", { attached: true, build_id: "6200" }));
    expect(document.querySelector(".connection-card__message")?.textContent).toBe("Connected · build 6200");
    expect(document.querySelector(".connection-card__word")?.textContent).toBe("(Connected)");
  });
});

describe("the update control", () => {
  it.each<[UpdateStatus, boolean, string, boolean]>([
    [{ state: "checking" }, false, "Checking…", false],
    [{ state: "available", version: "1.0.5" }, false, "Download v1.0.5", true],
    [{ state: "downloading", downloaded: 5, total: 0 }, false, "Downloading…", false],
    [{ state: "downloading", downloaded: 2999, total: 4000 }, false, "Downloading… 74%", false],
    [{ state: "ready", version: "1.0.5" }, false, "Install v1.0.5", true],
    [{ state: "ready", version: "1.0.5" }, true, "Deadlock is running. Install anyway?", true],
    [{ state: "installing" }, false, "Installing…", false],
    [{ state: "upToDate" }, false, "Up to date (check again)", true],
    [{ state: "error", error: "HTTP 404" }, false, "Update check failed (retry)", true],
    [{ state: "idle" }, false, "Check for updates", true],
  ])("%j (confirming %s) reads %s", (status, confirming, label, enabled) => {
    expect(updateButtonView(status, confirming)).toMatchObject({ label, enabled });
  });

  async function mountButton(attached: boolean, status: UpdateStatus) {
    vi.useFakeTimers();
    fixture.shell.answer("get_live", snapshotOf({ attached }));
    fixture.shell.answerMalformed("update_status_get", status);
    const feed = new LiveFeed();
    render(<UpdateButton feed={feed} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    return screen.getByRole("button");
  }

  it("asks once more while the game runs, installs with force on the second click, and the question lapses", async () => {
    const button = await mountButton(true, { state: "ready", version: "1.0.5" });
    fireEvent.click(button);
    expect(button.textContent).toBe("Deadlock is running. Install anyway?");
    expect(button.title).toContain("Close the game first");
    expect(calls("update_install")).toHaveLength(0);
    fireEvent.click(button);
    expect(calls("update_install").map((c) => c.args)).toEqual([{ force: true }]);

    await act(() => vi.advanceTimersByTimeAsync(6000));
    expect(button.textContent).toBe("Install v1.0.5");
    fireEvent.click(button);
    expect(button.textContent).toBe("Deadlock is running. Install anyway?");
    expect(calls("update_install")).toHaveLength(1);
  });

  it("installs without force at once when no game runs, and follows update_status", async () => {
    const button = await mountButton(false, { state: "ready", version: "1.0.5" });
    fireEvent.click(button);
    expect(calls("update_install").map((c) => c.args)).toEqual([{ force: false }]);
    act(() => fixture.shell.emit("update_status", { state: "error", error: "check failed: HTTP 404" }));
    expect(button.textContent).toBe("Update check failed (retry)");
    expect(button.title).toBe("check failed: HTTP 404");
    fireEvent.click(button);
    expect(calls("update_check")).toHaveLength(1);
  });
});

it("every tab opens over the loaded draft", async () => {
  await mountPage();
  for (const { label } of SETTINGS_TABS) {
    clickTab(label);
    await settle();
    expect(screen.getByRole("tabpanel").getAttribute("aria-labelledby")).toBe(
      screen.getByRole("tab", { name: label }).id,
    );
    expect(document.querySelector(".settings-content .panel__title")?.textContent).toBe(label);
  }
});
