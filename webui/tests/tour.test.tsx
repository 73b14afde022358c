import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { FirstRunTour } from "../src/pages/tour/FirstRunTour";
import { useGuidedTour } from "../src/pages/tour/GuidedTourProvider";
import { placeCard } from "../src/pages/tour/placement";
import { QuickStartSection } from "../src/pages/tour/QuickStartSection";
import { TOUR_STEPS } from "../src/pages/tour/tourSteps";
import { SkipFlag, UpdatePrompt } from "../src/pages/update/UpdatePrompt";
import { AccountProvider } from "../src/services/account";
import { LiveFeed } from "../src/services/live";
import { openModalCount } from "../src/services/notices/modalCounter";
import { PreferenceStore } from "../src/services/prefs";
import { fakeShellForEachTest, flush } from "./fakeShell";
import { snapshotOf } from "./fixtures/liveRecords";

const shell = fakeShellForEachTest({
  tearDown: () => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    document.body.innerHTML = "";
  },
});
beforeEach(() => {
  shell.answer("app_setting_get", null);
});

const calls = (cmd: string) => shell.calls.filter((c) => c.cmd === cmd);
const VIEW = { width: 1536, height: 864 };

// ---- the tour ---------------------------------------------------------------

interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

function place(element: HTMLElement, rect: Rect) {
  element.getBoundingClientRect = () =>
    ({ ...rect, x: rect.left, y: rect.top, right: rect.left + rect.width, bottom: rect.top + rect.height }) as DOMRect;
}

function addTarget(attributes: Record<string, string>, rect: Rect | null, parent: HTMLElement = document.body): HTMLElement {
  const element = document.createElement("div");
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, value);
  place(element, rect ?? { left: 0, top: 0, width: 0, height: 0 });
  parent.appendChild(element);
  return element;
}

// Every element the steps explain, as the pages and the frame carry them.
function addAllTargets() {
  const nav = addTarget({ class: "desktop-nav-container" }, { left: 500, top: 40, width: 500, height: 40 });
  for (const [i, id] of ["home", "lobby", "highlights", "lfg", "other"].entries())
    addTarget({ "data-track-id": `desktop.nav.tab.${id}` }, { left: 500 + i * 100, top: 44, width: 90, height: 32 }, nav);
  addTarget({ class: "gallery-panel" }, { left: 16, top: 100, width: 500, height: 700 });
  addTarget({ class: "highlights-editor-column" }, { left: 600, top: 100, width: 900, height: 700 });
  addTarget({ class: "lfg-control-panel" }, { left: 16, top: 100, width: 500, height: 400 });
  addTarget({ class: "c4-control-panel" }, { left: 16, top: 100, width: 500, height: 400 });
  addTarget({ class: "account-section" }, { left: 1300, top: 40, width: 220, height: 40 });
}

async function tick(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

function mountTour(onClose = vi.fn(), navigate = vi.fn(), isOpen = true) {
  const view = render(
    <AccountProvider>
      <FirstRunTour isOpen={isOpen} onClose={onClose} navigate={navigate} />
    </AccountProvider>,
  );
  return { onClose, navigate, view };
}

const shownStep = () => {
  const layer = document.querySelector<HTMLElement>(".tour-layer");
  return layer?.querySelector(".tour-card") ? layer.dataset.step : null;
};
const key = (name: string, target: Element = document.body) => fireEvent.keyDown(target, { key: name });
const dot = (n: number) => screen.getByRole("button", { name: `Go to step ${n}` });

describe("first-run tour", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    Object.assign(window, { innerWidth: VIEW.width, innerHeight: VIEW.height });
    addAllTargets();
  });

  it("ignores keys and dots while a step change is under way, and moves to a new route with a pause", async () => {
    const { navigate } = mountTour();
    await tick();
    expect(shownStep()).toBe("welcome");
    key("ArrowRight");
    key("ArrowRight");
    await tick(20);
    expect(shownStep()).toBe("nav-tabs");
    expect(navigate).not.toHaveBeenCalled();
    key("ArrowRight");
    fireEvent.click(dot(6));
    key("ArrowLeft");
    await tick(60);
    expect(navigate).toHaveBeenCalledTimes(1);
    expect(navigate).toHaveBeenCalledWith("/lobby");
    await tick(60);
    expect(shownStep()).toBe("lobby");
    expect(document.querySelector(".tour-card__counter")?.textContent).toBe("3 / 11");
  });

  it("changes between steps of one route without navigating and without the route's pause", async () => {
    const { navigate } = mountTour();
    await tick();
    key("ArrowRight");
    await tick(20);
    fireEvent.click(dot(4));
    await tick(120);
    expect(shownStep()).toBe("highlights");
    expect(navigate).toHaveBeenLastCalledWith("/highlights");
    navigate.mockClear();
    fireEvent.click(dot(6));
    await tick(20);
    expect(shownStep()).toBe("highlights-editor");
    expect(navigate).not.toHaveBeenCalled();
  });

  it.each([
    ["Enter on the last step", async () => {
      key("ArrowRight");
      await tick(20);
      fireEvent.click(dot(11));
      await tick(120);
      expect(screen.getByRole("button", { name: "Done" })).toBeTruthy();
      key("Enter");
    }],
    ["Escape on a middle step", async () => {
      key("ArrowRight");
      await tick(20);
      key("Escape");
    }],
    ["Skip on the welcome card", async () => fireEvent.click(screen.getByRole("button", { name: "Skip tutorial" }))],
  ])("ends with %s", async (_name, end) => {
    const { onClose } = mountTour();
    await tick();
    await end();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("leaves Enter and Space to the focused control, and never ends on a press of the dimmed area", async () => {
    const { onClose } = mountTour();
    await tick();
    const skip = screen.getByRole("button", { name: "Skip tutorial" });
    key("Enter", skip);
    key(" ", skip);
    await tick(50);
    expect(shownStep()).toBe("welcome");
    fireEvent.mouseDown(document.querySelector(".tour-dim")!);
    fireEvent.click(document.querySelector(".tour-dim")!);
    expect(onClose).not.toHaveBeenCalled();
    key("Enter");
    await tick(20);
    expect(shownStep()).toBe("nav-tabs");
  });

  it("waits for a target that is there without a size, and cuts the dim layer 4 px around it", async () => {
    const nav = document.querySelector<HTMLElement>(".desktop-nav-container")!;
    place(nav, { left: 0, top: 0, width: 0, height: 0 });
    mountTour();
    await tick();
    key("ArrowRight");
    await tick(20 + 150);
    expect(shownStep()).toBeNull();
    expect(document.querySelector(".tour-dim")?.classList.contains("is-faint")).toBe(true);
    place(nav, { left: 500, top: 40, width: 500, height: 40 });
    await tick(50);
    expect(shownStep()).toBe("nav-tabs");
    expect(document.querySelector<HTMLElement>(".tour-dim")?.dataset.cutout).toBe("496,36,508,48");
    expect(document.querySelector(".tour-card")?.getAttribute("data-side")).toBe("bottom");
  });

  it("widens a navigation tab to its section header", async () => {
    const header = addTarget({ class: "wizard-section-header" }, { left: 580, top: 30, width: 200, height: 60 });
    document.querySelector('[data-track-id="desktop.nav.tab.lobby"]')!.remove();
    addTarget({ "data-track-id": "desktop.nav.tab.lobby" }, { left: 600, top: 44, width: 90, height: 32 }, header);
    mountTour();
    await tick();
    fireEvent.click(screen.getByRole("button", { name: /Take a quick tour/ }));
    await tick(20);
    fireEvent.click(dot(3));
    await tick(120);
    expect(document.querySelector<HTMLElement>(".tour-dim")?.dataset.cutout).toBe("576,26,208,68");
  });

  it("shows a step whose target never appears centred once 60 tries have passed", async () => {
    document.querySelector(".gallery-panel")!.remove();
    mountTour();
    await tick();
    key("ArrowRight");
    await tick(20);
    fireEvent.click(dot(5));
    await tick(120);
    await tick(60 * 50 - 60);
    expect(shownStep()).toBeNull();
    await tick(60);
    expect(shownStep()).toBe("highlights-gallery");
    const card = document.querySelector<HTMLElement>(".tour-card")!;
    expect(card.dataset.side).toBe("center");
    expect([card.style.left, card.style.top]).toEqual([`${VIEW.width / 2 - 220}px`, `${VIEW.height / 2 - 100}px`]);
  });

  it("raises the modal counter while open and lowers it on closing and on removal", async () => {
    const before = openModalCount();
    const { view } = mountTour();
    await tick();
    expect(openModalCount()).toBe(before + 1);
    view.rerender(
      <AccountProvider>
        <FirstRunTour isOpen={false} onClose={() => {}} navigate={() => {}} />
      </AccountProvider>,
    );
    expect(openModalCount()).toBe(before);
    view.rerender(
      <AccountProvider>
        <FirstRunTour isOpen onClose={() => {}} navigate={() => {}} />
      </AccountProvider>,
    );
    expect(openModalCount()).toBe(before + 1);
    view.unmount();
    expect(openModalCount()).toBe(before);
    expect(document.body.classList.contains("modal-open")).toBe(before > 0);
  });

  it("gives each card the focus and keeps Tab inside it", async () => {
    mountTour();
    await tick();
    const cta = screen.getByRole("button", { name: /Take a quick tour/ });
    expect(document.activeElement).toBe(cta);
    fireEvent.keyDown(cta, { key: "Tab" });
    expect(document.querySelector(".tour-card")?.contains(document.activeElement)).toBe(true);
  });

  it("tells a signed-in user about the profile on the last step", async () => {
    shell.answer("auth_status", { isAuthenticated: true, accountId: "41234567", profile: { name: "Me" } });
    mountTour();
    await tick();
    key("ArrowRight");
    await tick(20);
    fireEvent.click(dot(11));
    await tick(120);
    expect(document.querySelector(".tour-card__text")?.textContent).toBe(TOUR_STEPS[10].descriptionSignedIn);
  });
});

describe("tour context", () => {
  it("refuses to be read outside its provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    function Reader() {
      useGuidedTour();
      return null;
    }
    expect(() => render(<Reader />)).toThrow("useGuidedTour must be used within a GuidedTourProvider");
  });
});

describe("tour card placement", () => {
  const box = (left: number, top: number, width = 100, height = 40) => ({ left, top, width, height });
  it.each([
    ["bottom with room", box(500, 100), "bottom", { side: "bottom", top: 152 }],
    ["bottom at the window's foot flips up", box(500, 700), "bottom", { side: "top", top: 700 - 12 - 200 }],
    ["top at the window's head flips down", box(500, 60), "top", { side: "bottom", top: 112 }],
    ["right at the window's edge flips left", box(1300, 300), "right", { side: "left", left: 1300 - 12 - 440 }],
    ["left at the window's edge flips right", box(100, 300), "left", { side: "right", left: 212 }],
  ] as const)("%s", (_name, target, side, expected) => {
    expect(placeCard(target, side, "center", VIEW)).toMatchObject(expected);
  });

  it("keeps an end-aligned card's middle 236 px from the right edge, so it ends 16 px from it", () => {
    const accountSection = box(1300, 40, 220, 40);
    const placed = placeCard(accountSection, "bottom", "end", VIEW);
    expect(placed.left + 220).toBe(VIEW.width - 236);
    expect(placed.left + 440).toBe(VIEW.width - 16);
    expect(placed.arrow).toBe(420);
  });

  it("puts a card without a target in the middle of the window", () => {
    expect(placeCard(null, "bottom", "center", VIEW)).toEqual({ side: "center", left: 548, top: 332, arrow: null });
  });
});

// ---- quick start ------------------------------------------------------------

describe("quick start", () => {
  const stored = () => shell.preferences as Record<string, Record<string, unknown>>;

  it("shows nothing until the preferences are read; Auto Highlights on sets Kills on and Deaths and Assists off", async () => {
    let release: (value: unknown) => void = () => {};
    shell.answer("app_setting_get", () => new Promise((resolve) => (release = resolve)));
    render(<QuickStartSection store={new PreferenceStore()} />);
    expect(screen.queryByText("Quick Start")).toBeNull();
    await act(async () => release({ highlights: { captureAssists: true, captureDeaths: true } }));
    shell.keepPreferences({ highlights: { captureAssists: true, captureDeaths: true } });
    fireEvent.click(screen.getByRole("switch", { name: "Auto Highlights" }));
    await act(flush);
    await act(flush);
    // One write naming the five members.
    expect(calls("app_preferences_update")).toHaveLength(1);
    expect(stored().highlights).toMatchObject({
      enabled: true,
      autoCaptureEnabled: true,
      captureKills: true,
      captureDeaths: false,
      captureAssists: false,
    });
    expect(screen.getByRole("switch", { name: "Assists" }).getAttribute("aria-checked")).toBe("false");
    fireEvent.click(screen.getByRole("switch", { name: "Auto Highlights" }));
    await act(flush);
    await act(flush);
    expect(stored().highlights).toMatchObject({ enabled: false, autoCaptureEnabled: false });
    expect(screen.queryByRole("switch", { name: "Kills" })).toBeNull();
  });

  it("applies Discord presence after each of its switches, whatever the apply answers", async () => {
    shell.fail("discord_apply", "no Discord");
    shell.keepPreferences(null);
    render(<QuickStartSection store={new PreferenceStore()} />);
    await act(flush);
    fireEvent.click(screen.getByRole("switch", { name: "Discord Rich Presence" }));
    await act(flush);
    await act(flush);
    expect(stored().social).toMatchObject({ discordRichPresence: true });
    expect(calls("discord_apply")).toHaveLength(1);
    fireEvent.click(screen.getByRole("switch", { name: "Hero Name" }));
    await act(flush);
    await act(flush);
    expect(stored().social).toMatchObject({ discordRichPresence: true, showHeroName: false });
    expect(calls("discord_apply")).toHaveLength(2);
  });
});

// ---- update prompt ----------------------------------------------------------

describe("update prompt", () => {
  const READY = { state: "ready", version: "1.0.5", notes: "Fixes." };

  async function mountPrompt(status: unknown, skip = new SkipFlag(), attached = false) {
    shell.answerMalformed("update_status_get", status);
    shell.answer("get_live", snapshotOf({ seq: 1, attached, players: [] }));
    const feed = new LiveFeed();
    const view = render(<UpdatePrompt feed={feed} skip={skip} />);
    await act(flush);
    await act(flush);
    return { feed, skip, view };
  }
  const card = () => document.querySelector(".update-prompt");

  it("waits for the game to close before offering a ready update", async () => {
    await mountPrompt(READY, new SkipFlag(), true);
    expect(card()).toBeNull();
    await act(async () => shell.emit("live", { seq: 2, attached: false, players: [] }));
    expect(card()?.textContent).toContain("Quillmarsh Rarivuzaz v1.0.5 is ready. Would you like to install it now?");
    expect(screen.getByText("Fixes.")).toBeTruthy();
    expect(document.activeElement?.textContent).toBe("Update now");
    await act(async () => shell.emit("live", { seq: 3, attached: true, players: [] }));
    expect(card()).toBeNull();
  });

  it("stays away after Skip, a later ready status and a remount included, until the page loads again", async () => {
    const { skip, view } = await mountPrompt(READY);
    fireEvent.click(screen.getByRole("button", { name: "Skip" }));
    expect(card()).toBeNull();
    await act(async () => shell.emit("update_status", { state: "checking" }));
    await act(async () => shell.emit("update_status", READY));
    expect(card()).toBeNull();
    view.unmount();
    await mountPrompt(READY, skip);
    expect(card()).toBeNull();
    cleanup();
    await mountPrompt(READY, new SkipFlag());
    expect(card()).not.toBeNull();
  });

  it("shows an empty version, and while installing disables both buttons", async () => {
    await mountPrompt({ state: "ready" });
    expect(card()?.textContent).toContain("Quillmarsh Rarivuzaz v is ready.");
    await act(async () => shell.emit("update_status", { state: "installing", version: "1.0.5" }));
    const buttons = Array.from(card()!.querySelectorAll("button"));
    expect(buttons.map((b) => [b.textContent, b.disabled])).toEqual([
      ["Skip", true],
      ["Installing…", true],
    ]);
  });

  it("installs without forcing, stays open when the updater refuses, and counts as a modal layer while shown", async () => {
    shell.fail("update_install", "Deadlock is running. Close the game before installing the update, or choose Install anyway.");
    const before = openModalCount();
    const { view } = await mountPrompt(READY);
    expect(openModalCount()).toBe(before + 1);
    fireEvent.click(screen.getByRole("button", { name: "Update now" }));
    await act(flush);
    expect(calls("update_install").map((c) => c.args)).toEqual([{ force: false }]);
    expect(card()).not.toBeNull();
    expect(card()?.textContent).not.toContain("Deadlock is running");
    view.unmount();
    expect(openModalCount()).toBe(before);
  });

  it("waits for the tour to end, leaving it the keys, and then stays up", async () => {
    Object.assign(window, { innerWidth: VIEW.width, innerHeight: VIEW.height });
    addAllTargets();
    let tourOpen = true;
    const onClose = vi.fn(() => {
      tourOpen = false;
    });
    const both = () => (
      <AccountProvider>
        <FirstRunTour isOpen={tourOpen} onClose={onClose} navigate={vi.fn()} />
      </AccountProvider>
    );
    const tour = render(both());
    await act(flush);
    expect(shownStep()).toBe("welcome");
    await mountPrompt(READY);
    expect(card()).toBeNull();
    key("ArrowRight");
    await act(() => new Promise((resolve) => setTimeout(resolve, 40)));
    expect(shownStep()).toBe("nav-tabs");
    key("Escape");
    expect(onClose).toHaveBeenCalledTimes(1);
    tour.rerender(both());
    await act(flush);
    expect(card()).not.toBeNull();
    expect(document.activeElement?.textContent).toBe("Update now");
    expect(openModalCount()).toBe(1);
  });

  it("shows nothing for the other states", async () => {
    for (const state of ["idle", "checking", "available", "downloading", "upToDate", "error"]) {
      await mountPrompt({ state, version: "1.0.5" });
      expect(card()).toBeNull();
      cleanup();
    }
  });
});
