// Mounts the settings page the way the frame routes to it ("/" behind it
// in the history), over a fake shell that keeps the stored "preferences"
// and changes them as the program does.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { beforeEach, vi } from "vitest";

import { SettingsPage } from "../src/pages/settings/SettingsPage";
import type { SettingsTab } from "../src/pages/settings/tabs";
import type { Preferences } from "../src/services/types";
import { type FakeShell, fakeShellForEachTest, flush } from "./fakeShell";

export interface SettingsFixture {
  readonly shell: FakeShell;
  // What the shell holds under "preferences".
  stored: unknown;
  readonly errors: ReturnType<typeof vi.spyOn>;
  keepPreferences(initial?: unknown): void;
  calls(cmd: string): Array<{ cmd: string; args: Record<string, unknown> | undefined }>;
  storedPrefs(): Preferences;
}

// Registers the fixture's set-up and tear-down in the calling test file.
export function settingsFixture(): SettingsFixture {
  const fixture = {
    shell: fakeShellForEachTest({
      tearDown: () => {
        vi.useRealTimers();
        vi.restoreAllMocks();
      },
    }),
    errors: null as unknown as ReturnType<typeof vi.spyOn>,
    get stored(): unknown {
      return fixture.shell.preferences;
    },
    set stored(value: unknown) {
      fixture.shell.preferences = value;
    },
    keepPreferences(initial: unknown = null) {
      fixture.shell.keepPreferences(initial);
    },
    calls: (cmd: string) => fixture.shell.calls.filter((call) => call.cmd === cmd),
    storedPrefs: () => fixture.stored as Preferences,
  };
  beforeEach(() => {
    fixture.keepPreferences();
    fixture.shell.answer("autostart_status", false);
    fixture.shell.answer("shell:app|version", "1.0.4");
    fixture.errors = vi.spyOn(console, "error").mockImplementation(() => {});
  });
  return fixture;
}

// Lets replies, effects and (fake or real) zero-delay timers run.
export async function settle(): Promise<void> {
  for (let i = 0; i < 4; i += 1) await act(() => (vi.isFakeTimers() ? vi.advanceTimersByTimeAsync(0) : flush()));
}

export async function mountPage(tabs?: readonly SettingsTab[]) {
  const view = render(
    <MemoryRouter initialEntries={["/", "/settings"]} initialIndex={1}>
      <Routes>
        <Route path="/" element={<div data-route="/">home</div>} />
        <Route path="/settings" element={<SettingsPage tabs={tabs} />} />
      </Routes>
    </MemoryRouter>,
  );
  await settle();
  return view;
}

export const toggle = (name: string) => screen.getByRole("switch", { name });
export const clickTab = (label: string) => fireEvent.click(screen.getByRole("tab", { name: label }));
export async function save(): Promise<void> {
  fireEvent.click(screen.getByRole("button", { name: "Save" }));
  await settle();
}
