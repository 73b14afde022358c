import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import type { ReactNode } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { APPLY_CLOSE_MS, NOT_SENT_TEXT } from "../src/pages/lfg/ApplyDialog";
import { cycleHero, heroSortName, partyRangeText, sortChoices } from "../src/pages/lfg/lfgText";
import { LfgControlPanel, PUBLISH_LOCK_MS, UPDATE_DELAY_MS, type LfgMode } from "../src/pages/lfg/LfgControlPanel";
import { LfgPage } from "../src/pages/lfg/LfgPage";
import { LfgPartiesPanel, STALE_TEXT } from "../src/pages/lfg/LfgPartiesPanel";
import { RANK_NOT_AVAILABLE } from "../src/pages/lfg/previews";
import { movedRange, rankAt } from "../src/pages/lfg/RankRangeSlider";
import { clearPlayerCaches } from "../src/services/players";
import { serviceErrorText } from "../src/pages/lfg/lfgText";
import { LfgStore } from "../src/services/stores/lfg";
import { clockTime, SLOW_CONNECT_MS } from "../src/services/stores/socketLink";
import type { HeroChoice } from "../src/services/types/lfg";
import { fakeShellForEachTest, flush } from "./fakeShell";
import { heroesById } from "./fixtures/heroes";
import { application, lfgDocument, parties, party } from "./fixtures/lfg/documents";
import { mountWithProviders } from "./pageProviders";

let store: LfgStore;
const shell = fakeShellForEachTest({ tearDown: () => vi.useRealTimers() });
beforeEach(() => {
  store = new LfgStore();
});

const mount = (node: ReactNode, signedIn = true) => mountWithProviders(shell, node, { signedIn });

const calls = (cmd: string) => shell.calls.filter((call) => call.cmd === cmd);
const fetched = () => calls("lfg_fetch_parties").map((call) => call.args);
const button = (name: string | RegExp) => screen.getByRole("button", { name });
const three: HeroChoice[] = [
  { heroId: 1, priority: "STANDARD" },
  { heroId: 2, priority: "STANDARD" },
  { heroId: 6, priority: "STANDARD" },
];

describe("party finder store", () => {
  it("takes the program's document in whole, keeping the interface's own values", () => {
    store.setApplicantHeroes(three);
    store.setFilterRegion("eu_west");
    store.accept(lfgDocument({ parties: parties(2), totalPartyCount: 2, error: "boom", acceptedPartyCode: "CODE1" }));
    store.accept(lfgDocument({ connectionStatus: "connecting", myApplications: { a: { status: "PENDING" } }, error: { code: 7 } }));
    const now = store.current();
    expect(now.connectionStatus).toBe("connecting");
    expect(now.parties).toEqual([]);
    expect(now.totalPartyCount).toBe(0);
    expect(now.acceptedPartyCode).toBeNull();
    expect(now.myApplications).toEqual({ a: { status: "PENDING" } });
    expect(now.error).toEqual({ code: 7 });
    expect(now.filters).toEqual({ region: "eu_west", queueType: null, rankMin: 11, rankMax: 116 });
    expect(now.applicantHeroes).toEqual(three);
  });

  it.each([
    [null, null],
    ["party full", "party full"],
    [42, "42"],
    [{ code: 7 }, '{"code":7}'],
    [["x"], '["x"]'],
  ])("shows the service's error %j as %j", (error, text) => {
    expect(serviceErrorText(error)).toBe(text);
  });

  it("fetches page 0 once on the step into connected, not on later connected documents", () => {
    store.accept(lfgDocument({ connectionStatus: "connecting" }));
    expect(fetched()).toEqual([]);
    store.accept(lfgDocument({ connectionStatus: "connected" }));
    store.accept(lfgDocument({ connectionStatus: "connected", parties: parties(1) }));
    expect(fetched()).toEqual([{ filters: { region: null, queueType: null, rankMin: null, rankMax: null }, page: 0 }]);
  });

  it("fetches once 300 ms after quick filter changes, with the last values, and not at all while not connected", () => {
    vi.useFakeTimers();
    store.setFilterRegion("na_west");
    store.setFilterRankMin(31);
    vi.advanceTimersByTime(1000);
    expect(fetched()).toEqual([]);

    store.accept(lfgDocument({ connectionStatus: "connected" }));
    shell.calls = [];
    store.setFilterRegion("eu_west");
    vi.advanceTimersByTime(100);
    store.setFilterQueueType("SWEATY");
    vi.advanceTimersByTime(100);
    store.setFilterRankMax(66);
    vi.advanceTimersByTime(299);
    expect(fetched()).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(fetched()).toEqual([{ filters: { region: "eu_west", queueType: "SWEATY", rankMin: 31, rankMax: 66 }, page: 0 }]);

    // Back to the whole scale: both ends null.
    store.setFilterRankMin(11);
    store.setFilterRankMax(116);
    vi.advanceTimersByTime(300);
    expect(fetched().at(-1)).toEqual({ filters: { region: "eu_west", queueType: "SWEATY", rankMin: null, rankMax: null }, page: 0 });
  });

  it("counts its users: one listener and one read for two, off only when the last leaves", async () => {
    shell.answer("lfg_get_state", lfgDocument({ connectionStatus: "connected" }));
    const first = store.activate();
    const second = store.activate();
    await act(flush);
    expect(shell.listenerCount("lfg")).toBe(1);
    expect(calls("lfg_get_state")).toHaveLength(1);
    expect(calls("lfg_set_active").map((c) => c.args?.active)).toEqual([true, true]);
    expect(fetched()).toHaveLength(1);
    first();
    first();
    expect(calls("lfg_set_active")).toHaveLength(2);
    second();
    expect(calls("lfg_set_active").map((c) => c.args?.active)).toEqual([true, true, false]);
    expect(shell.listenerCount("lfg")).toBe(0);

    // Leaving while the listener is still being attached leaves nothing behind.
    let open: () => void = () => {};
    shell.listenGate = new Promise((resolve) => (open = resolve));
    shell.calls = [];
    const release = store.activate();
    release();
    open();
    await act(flush);
    expect(shell.listenerCount("lfg")).toBe(0);
    expect(calls("lfg_set_active").map((c) => c.args?.active)).toEqual([false]);
  });

  it("reads the state only once its listener is in place, and turns on without one the shell refuses", async () => {
    shell.answer("lfg_get_state", lfgDocument({ connectionStatus: "connecting" }));
    let open: () => void = () => {};
    shell.listenGate = new Promise((resolve) => (open = resolve));
    const release = store.activate();
    await act(flush);
    expect(calls("lfg_get_state")).toHaveLength(0);
    open();
    await act(flush);
    expect(shell.listenerCount("lfg")).toBe(1);
    expect(calls("lfg_get_state")).toHaveLength(1);
    expect(calls("lfg_set_active").map((c) => c.args?.active)).toEqual([true]);
    release();

    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    shell.calls = [];
    shell.answer("lfg_get_state", lfgDocument({ connectionStatus: "connecting", error: "read without a listener" }));
    shell.listen = () => Promise.reject("Command shell:event|listen not allowed by ACL");
    const again = store.activate();
    await act(flush);
    expect(errors).toHaveBeenCalledWith("[LfgStore] subscribe failed:", "Command shell:event|listen not allowed by ACL");
    expect(store.current().error).toBe("read without a listener");
    expect(calls("lfg_set_active").map((c) => c.args?.active)).toEqual([true]);
    again();
    errors.mockRestore();
  });

  it("drops an accepted or rejected application at once, before any answer", () => {
    shell.answer("lfg_accept_application", () => new Promise(() => {}));
    store.accept(lfgDocument({ pendingApplications: [application("a-1"), application("a-2"), application("a-3")] }));
    store.acceptApplication("a-2");
    store.rejectApplication("a-3");
    expect(store.current().pendingApplications.map((a) => a.applicationId)).toEqual(["a-1"]);
    expect(calls("lfg_accept_application")[0].args).toEqual({ applicationId: "a-2" });
    expect(calls("lfg_reject_application")[0].args).toEqual({ applicationId: "a-3" });
  });
});

describe("parties panel", () => {
  const find = (doc = lfgDocument({ connectionStatus: "connected" })) => {
    store.accept(doc);
    return mount(<LfgPartiesPanel store={store} mode="browse" />);
  };

  it("says it is connecting until a page arrives, then that nothing matches", async () => {
    await find(lfgDocument({ connectionStatus: "connecting" }));
    expect(screen.getByText("Connecting to the party service…")).toBeTruthy();
    expect(screen.queryByText("No parties match your filters.")).toBeNull();
    act(() => store.accept(lfgDocument({ connectionStatus: "connected" })));
    expect(screen.getByText("No parties match your filters.")).toBeTruthy();
    expect(screen.getByText("Try adjusting filters or create your own party.")).toBeTruthy();
  });

  it("shows why the socket is down and when it tries next, and a first attempt that takes long as still trying", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true, now: Date.UTC(2026, 11, 16, 12) });
    const next = Date.now() + 8000;
    await find(lfgDocument({ connectionStatus: "error", connectionError: "connection refused", nextAttemptAt: next }));
    const alert = screen.getByRole("alert").textContent ?? "";
    expect(alert).toContain("Could not reach the party service (connection refused).");
    expect(alert).toContain(`Next try at ${clockTime(next)}.`);
    expect(screen.queryByText("Connecting to the party service…")).toBeNull();
    act(() => store.accept(lfgDocument({ connectionStatus: "connecting", connectionError: "connection refused", nextAttemptAt: null })));
    expect(screen.getByRole("alert").textContent).toContain("Trying again now");
    cleanup();
    await find(lfgDocument({ connectionStatus: "connecting" }));
    expect(screen.getByText("Connecting to the party service…")).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(SLOW_CONNECT_MS + 10));
    expect(screen.getByRole("alert").textContent).toBe("Still trying to reach the party service…");
  });

  it.each([
    [12, null],
    [13, "Page 1 of 2"],
  ])("with %i parties in all the paging row reads %s", async (total, row) => {
    await find(lfgDocument({ connectionStatus: "connected", parties: parties(12), totalPartyCount: total }));
    expect(document.querySelector(".lfg-paging__text")?.textContent ?? null).toBe(row);
    if (row === null) return;
    expect((button("Previous page") as HTMLButtonElement).disabled).toBe(true);
    shell.calls = [];
    fireEvent.click(button("Next page"));
    expect(fetched()).toEqual([{ filters: { region: null, queueType: null, rankMin: null, rankMax: null }, page: 1 }]);
  });

  it.each([
    ["ACCEPTED", { status: "ACCEPTED", partyCode: "JOIN-ME" }, "AcceptedJOIN-ME", null],
    ["PENDING", { status: "PENDING" }, "Applied", true],
    ["REJECTED for good", { status: "REJECTED", canReapply: false }, "Rejected", true],
    ["REJECTED, may reapply", { status: "REJECTED", canReapply: true }, "Reapply", false],
    ["no application", undefined, "Apply", false],
  ])("a card with %s shows its action", async (_, own, text, disabled) => {
    await find(lfgDocument({ connectionStatus: "connected", parties: [party("p-1")], myApplications: own ? { "p-1": own } : {} }));
    const action = document.querySelector(".lfg-card__action")!;
    expect(action.textContent).toBe(text);
    if (disabled !== null) expect((action.querySelector("button") as HTMLButtonElement).disabled).toBe(disabled);
  });

  it("shows a full party with a disabled Full and no empty slots, and service names only as text", async () => {
    await find(
      lfgDocument({
        connectionStatus: "connected",
        parties: [
          party("p-1", { slotsNeeded: 3, slotsFilled: 3, ownerName: "<b>bold</b>", acceptedMembers: [{ name: { evil: 1 } }] }),
          party("p-2", { ownerName: { not: "text" }, rankMin: 31, rankMax: null, region: "mars" }),
        ],
      }),
    );
    const [full, odd] = Array.from(document.querySelectorAll(".lfg-card"));
    expect(within(full as HTMLElement).getByRole("button", { name: "Full" })).toHaveProperty("disabled", true);
    expect(full.querySelector(".lfg-card__empty")!.textContent).toBe("0");
    expect(full.querySelector(".lfg-card__owner-name")!.textContent).toBe("<b>bold</b>");
    expect(full.querySelector("b")).toBeNull();
    expect(Array.from(full.querySelectorAll(".lfg-slot")).map((s) => s.textContent)).toEqual(["Player", "Empty", "Empty"]);
    expect(odd.querySelector(".lfg-card__owner-name")!.textContent).toBe("Unknown");
    expect(odd.textContent).toContain("mars");
    expect(odd.textContent).toContain("Acolyte I+");
  });

  it("shows a hero whose picture does not load by the hero's initials, framed in its priority", async () => {
    await find(lfgDocument({ connectionStatus: "connected", parties: [party("p-1", { heroes: [{ heroId: 1, priority: "HIGHEST" }] })] }));
    const box = document.querySelector(".lfg-card .selected-heroes__hero.priority-highest")!;
    fireEvent.error(box.querySelector("img")!);
    expect(box.querySelector("img")).toBeNull();
    expect(box.textContent).toBe("I");
  });

  it("draws at most a dozen slots however many the service claims", async () => {
    const crowd = Array.from({ length: 5000 }, (_, i) => ({ name: `M${i}` }));
    await find(lfgDocument({ connectionStatus: "connected", parties: [party("p-1", { slotsNeeded: 1e9, acceptedMembers: crowd })] }));
    expect(document.querySelectorAll(".lfg-slot")).toHaveLength(12);
  });

  it("applies at once with three chosen heroes, and opens the dialog empty with two", async () => {
    store.setApplicantHeroes(three);
    await find(lfgDocument({ connectionStatus: "connected", parties: [party("p-1"), party("p-2")] }));
    fireEvent.click(within(document.querySelectorAll(".lfg-card")[0] as HTMLElement).getByRole("button", { name: "Apply" }));
    expect(calls("lfg_apply").map((c) => c.args)).toEqual([{ partyId: "p-1", heroes: three }]);
    expect(document.querySelector(".lfg-apply")).toBeNull();

    act(() => store.setApplicantHeroes(three.slice(0, 2)));
    fireEvent.click(within(document.querySelectorAll(".lfg-card")[1] as HTMLElement).getByRole("button", { name: "Apply" }));
    expect(calls("lfg_apply")).toHaveLength(1);
    const dialog = screen.getByRole("dialog", { name: "Apply to Party" });
    expect(dialog.textContent).toContain("Applying to Host p-2's party");
    expect(within(dialog).queryAllByRole("button", { pressed: true })).toHaveLength(0);
    expect(within(dialog).getByRole("button", { name: "Send Application" })).toHaveProperty("disabled", true);
  });

  it("sends the dialog's heroes, shows Applying..., and closes 500 ms later", async () => {
    await find(lfgDocument({ connectionStatus: "connected", parties: [party("p-1")] }));
    fireEvent.click(button("Apply"));
    expect(document.body.classList.contains("modal-open")).toBe(true);
    const dialog = screen.getByRole("dialog", { name: "Apply to Party" });
    for (const name of ["Abrams", "Bebop", "Seven"]) fireEvent.click(within(dialog).getByRole("button", { name }));
    vi.useFakeTimers();
    fireEvent.click(within(dialog).getByRole("button", { name: "Send Application" }));
    expect(within(dialog).getByRole("button", { name: "Applying..." })).toHaveProperty("disabled", true);
    expect(calls("lfg_apply")[0].args).toEqual({
      partyId: "p-1",
      heroes: [6, 15, 2].map((heroId) => ({ heroId, priority: "STANDARD" })),
    });
    await act(() => vi.advanceTimersByTimeAsync(APPLY_CLOSE_MS));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.body.classList.contains("modal-open")).toBe(false);
  });

  it("keeps an application that could not be sent: the dialog says so with Retry, and the panel offers it again once connected", async () => {
    await find(lfgDocument({ connectionStatus: "connected", parties: [party("p-1")] }));
    shell.fail("lfg_apply", "not sent: the party service cannot be reached");
    fireEvent.click(button("Apply"));
    const dialog = screen.getByRole("dialog", { name: "Apply to Party" });
    for (const name of ["Abrams", "Bebop", "Seven"]) fireEvent.click(within(dialog).getByRole("button", { name }));
    fireEvent.click(within(dialog).getByRole("button", { name: "Send Application" }));
    await act(flush);
    expect(within(dialog).getByRole("alert").textContent).toBe(NOT_SENT_TEXT);
    expect(screen.getByRole("dialog", { name: "Apply to Party" })).toBe(dialog);
    expect(within(dialog).getAllByRole("button", { pressed: true })).toHaveLength(3);
    const unsent = () => Array.from(document.querySelectorAll(".lfg-unsent__item")).map((item) => item.textContent);
    expect(unsent()).toEqual(["Your application to Host p-1's party: not sent. The party service cannot be reached.RetryDismiss"]);
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));

    // The service is away: the kept list says so and nothing that needs it can be pressed.
    act(() => store.accept(lfgDocument({ connectionStatus: "error", connectionError: "refused", parties: [party("p-1")] })));
    expect(document.querySelector(".lfg-stale")?.textContent).toContain(STALE_TEXT);
    expect(button("Apply")).toHaveProperty("disabled", true);
    expect(button("Retry")).toHaveProperty("disabled", true);
    expect(button("The party service cannot be reached")).toHaveProperty("disabled", true);

    act(() => store.accept(lfgDocument({ connectionStatus: "connected", parties: [party("p-1")] })));
    expect(document.querySelector(".lfg-stale")).toBeNull();
    shell.answer("lfg_apply", null);
    fireEvent.click(button("Retry"));
    await act(flush);
    expect(calls("lfg_apply").map((c) => c.args)).toEqual([
      { partyId: "p-1", heroes: [6, 15, 2].map((heroId) => ({ heroId, priority: "STANDARD" })) },
      { partyId: "p-1", heroes: [6, 15, 2].map((heroId) => ({ heroId, priority: "STANDARD" })) },
    ]);
    expect(unsent()).toEqual([]);
  });

  it("keeps the focus inside the apply dialog and closes it on Escape without sending", async () => {
    await find(lfgDocument({ connectionStatus: "connected", parties: [party("p-1")] }));
    const apply = button("Apply");
    apply.focus();
    fireEvent.click(apply);
    const dialog = screen.getByRole("dialog", { name: "Apply to Party" });
    expect(document.activeElement).toBe(within(dialog).getByRole("button", { name: "Close" }));
    const cancel = within(dialog).getByRole("button", { name: "Cancel" });
    cancel.focus();
    fireEvent.keyDown(cancel, { key: "Tab" });
    expect(document.activeElement).toBe(within(dialog).getByRole("button", { name: "Close" }));
    fireEvent.keyDown(document.activeElement!, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(cancel);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(calls("lfg_apply")).toHaveLength(0);
    expect(document.activeElement).toBe(apply);
  });

  it("asks before leaving a hosted party, then closes it first and applies", async () => {
    store.setApplicantHeroes(three);
    await find(lfgDocument({ connectionStatus: "connected", parties: [party("p-1")], myParty: party("mine") }));
    fireEvent.click(button("Apply"));
    const confirm = screen.getByRole("alertdialog", { name: "Leave Current Party" });
    expect(confirm.textContent).toContain(
      "You're already in a party. Applying to a new one will remove you from your current party. Continue?",
    );
    expect(calls("lfg_apply")).toHaveLength(0);
    fireEvent.click(within(confirm).getByRole("button", { name: "Leave & Apply" }));
    const order = shell.calls.filter((c) => c.cmd === "lfg_close_party" || c.cmd === "lfg_apply");
    expect(order.map((c) => [c.cmd, c.args?.partyId])).toEqual([
      ["lfg_close_party", "mine"],
      ["lfg_apply", "p-1"],
    ]);
  });

  it("lists the hosted party's applications, asks for them once per party, and warns of rejections", async () => {
    store.accept(lfgDocument({ connectionStatus: "connected", myParty: party("mine") }));
    await mount(<LfgPartiesPanel store={store} mode="create" />);
    expect(calls("lfg_get_pending_applications").map((c) => c.args)).toEqual([{ partyId: "mine" }]);
    expect(screen.getByText("No pending applications yet.")).toBeTruthy();
    act(() =>
      store.accept(
        lfgDocument({
          connectionStatus: "connected",
          myParty: party("mine"),
          pendingApplications: [
            application("a-1", { rejectionCount: 2, applicantAvatarUrl: "javascript:alert(1)" }),
            application("a-2", { applicantGameAccountId: "7770002", applicantGameName: "Smurf", applicantGameRankNumber: 21 }),
          ],
        }),
      ),
    );
    expect(calls("lfg_get_pending_applications")).toHaveLength(1);
    const [first, second] = Array.from(document.querySelectorAll(".lfg-application"));
    expect(first.textContent).toContain("Previously rejected (2x)");
    expect(first.querySelector("img.lfg-avatar")).toBeNull();
    expect(second.querySelector(".lfg-application__name")!.textContent).toBe("Smurf");
    expect(second.textContent).toContain("Signed in as Applicant One");
    expect(second.textContent).toContain("Seeker I");
    expect(document.querySelector(".lfg-badge")!.textContent).toBe("2");
    fireEvent.click(within(first as HTMLElement).getByRole("button", { name: "Accept" }));
    expect(document.querySelectorAll(".lfg-application")).toHaveLength(1);
    act(() => store.accept(lfgDocument({ connectionStatus: "connected", myParty: party("other") })));
    expect(calls("lfg_get_pending_applications").map((c) => c.args)).toEqual([{ partyId: "mine" }, { partyId: "other" }]);
  });
});

describe("control panel", () => {
  const panel = (mode: LfgMode, onModeChange = vi.fn()) =>
    mount(<LfgControlPanel store={store} mode={mode} onModeChange={onModeChange} connectionStatus="connected" />);
  const dropdown = (prefix: string) =>
    Array.from(document.querySelectorAll<HTMLElement>(".lfg-dropdown__button")).find((b) => b.textContent!.startsWith(prefix))!;
  const choose = (prefix: string, label: string) => {
    fireEvent.click(dropdown(prefix));
    fireEvent.click(screen.getByRole("option", { name: label }));
  };
  const pickHeroes = (...names: string[]) => {
    fireEvent.click(document.querySelector(".preview-heroes__box")!);
    const overlay = screen.getByRole("dialog", { name: "Select Heroes" });
    for (const name of names) fireEvent.click(within(overlay).getByRole("button", { name: new RegExp(`^${name}`) }));
    return overlay;
  };

  it("shows the player's own profile as not available, under the stored name, when it could not be read", async () => {
    clearPlayerCaches();
    shell.fail("quillmarsh_get", "error sending request: Connection refused");
    await panel("browse");
    await act(flush);
    expect(document.querySelector(".lfg-identity__name")?.textContent).toBe("Steam Me");
    expect(document.querySelector(".lfg-identity__rank")?.textContent).toBe(RANK_NOT_AVAILABLE);
    expect(document.querySelectorAll(".lfg-identity .rank-unavailable")).toHaveLength(1);
    cleanup();
    // The backend answers that it has no such player: that one is unranked.
    shell.fail("quillmarsh_get", "HTTP 404: no such player");
    await panel("browse");
    await act(flush);
    expect(document.querySelector(".lfg-identity__rank")?.textContent).toBe("Unranked");
  });

  it("lowers five empty slots to three for Street Brawl and offers only 1 to 3", async () => {
    await panel("create");
    choose("Empty Slots:", "5");
    expect(dropdown("Empty Slots:").textContent).toContain("Empty Slots: 5");
    choose("Queue Type:", "Street Brawl");
    expect(dropdown("Empty Slots:").textContent).toContain("Empty Slots: 3");
    fireEvent.click(dropdown("Empty Slots:"));
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual(["1", "2", "3"]);
  });

  it("keeps Publish disabled for a blank code or two heroes, and publishes the whole range as null ends", async () => {
    await panel("create");
    const publish = () => button(/^Publish/) as HTMLButtonElement;
    const code = screen.getByPlaceholderText("Party Code");
    fireEvent.change(code, { target: { value: "   " } });
    const overlay = pickHeroes("Abrams", "Bebop", "Seven");
    expect(within(overlay).getByRole("button", { name: "Done (3 selected)" })).toBeTruthy();
    fireEvent.click(within(overlay).getByRole("button", { name: "Done (3 selected)" }));
    expect(publish().disabled).toBe(true);
    fireEvent.change(code, { target: { value: " QM-1 " } });
    expect(publish().disabled).toBe(false);
    pickHeroes("Seven", "Seven", "Seven");
    expect(screen.getByRole("button", { name: "Done (2 selected - min 3)" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Done (2 selected - min 3)" }));
    expect(publish().disabled).toBe(true);
    pickHeroes("Grey Talon");
    fireEvent.click(screen.getByRole("button", { name: "Done (3 selected)" }));
    vi.useFakeTimers();
    fireEvent.click(publish());
    expect(calls("lfg_publish_party")[0].args).toEqual({
      config: {
        partyCode: "QM-1",
        region: "na_west",
        queueType: null,
        slotsNeeded: 1,
        rankMin: null,
        rankMax: null,
        heroes: [6, 15, 17].map((heroId) => ({ heroId, priority: "STANDARD" })),
      },
    });
    expect(button("Publishing...")).toHaveProperty("disabled", true);
    act(() => vi.advanceTimersByTime(PUBLISH_LOCK_MS));
    expect(button("Publish")).toHaveProperty("disabled", false);
  });

  it("follows the hosted party: a document fills the form, an edit updates once, a document during an edit wins", async () => {
    await panel("create");
    vi.useFakeTimers();
    const hosted = party("mine", { region: "eu_west", queueType: "SWEATY", slotsNeeded: 3, slotsFilled: 1, rankMin: 31, rankMax: 66 });
    act(() => store.accept(lfgDocument({ connectionStatus: "connected", myParty: hosted })));
    expect(dropdown("Region:").textContent).toContain("Region: EU West");
    expect(dropdown("Queue Type:").textContent).toContain("Queue Type: Sweaty");
    expect(dropdown("Empty Slots:").textContent).toContain("Empty Slots: 3");
    expect(screen.getByText("Acolyte I – Ritualist VI", { selector: ".rank-slider__summary" })).toBeTruthy();
    expect(document.querySelector(".lfg-control .panel__title")!.textContent).toBe("My Party (1/3)");
    act(() => vi.advanceTimersByTime(1000));
    expect(calls("lfg_update_party")).toHaveLength(0);

    choose("Region:", "Russia");
    act(() => vi.advanceTimersByTime(200));
    choose("Empty Slots:", "2");
    act(() => vi.advanceTimersByTime(UPDATE_DELAY_MS - 1));
    expect(calls("lfg_update_party")).toHaveLength(0);
    act(() => vi.advanceTimersByTime(1));
    expect(calls("lfg_update_party").map((c) => c.args)).toEqual([
      {
        partyId: "mine",
        updates: { region: "russia", queueType: "SWEATY", slotsNeeded: 2, rankMin: 31, rankMax: 66, heroes: hosted.heroes },
      },
    ]);

    choose("Region:", "Japan");
    act(() => vi.advanceTimersByTime(100));
    act(() => store.accept(lfgDocument({ connectionStatus: "connected", myParty: hosted })));
    act(() => vi.advanceTimersByTime(1000));
    expect(calls("lfg_update_party")).toHaveLength(1);
    expect(dropdown("Region:").textContent).toContain("Region: EU West");
  });

  it("asks before Create while in a joined party; Leave Party only clears it and sends nothing", async () => {
    const onModeChange = vi.fn();
    store.accept(lfgDocument({ connectionStatus: "connected", joinedParty: party("theirs", { ownerName: "Friend" }) }));
    await panel("browse", onModeChange);
    expect(screen.getByText("Your Party")).toBeTruthy();
    fireEvent.click(button("Create"));
    const confirm = screen.getByRole("alertdialog", { name: "Leave Current Party" });
    fireEvent.click(within(confirm).getByRole("button", { name: "Cancel" }));
    expect(onModeChange).not.toHaveBeenCalled();
    const before = shell.calls.length;
    fireEvent.click(button("Leave Party"));
    expect(shell.calls.slice(before)).toEqual([]);
    expect(store.current().joinedParty).toBeNull();
    expect(screen.getByText("Your Profile")).toBeTruthy();
  });

  it("cycles a hero tile through the priorities; Find mode asks for no minimum", async () => {
    await panel("browse");
    const overlay = pickHeroes();
    const tile = () => within(overlay).getByRole("button", { name: /^Seven/ });
    const seen: string[] = [];
    for (let i = 0; i < 4; i += 1) {
      fireEvent.click(tile());
      seen.push(tile().getAttribute("title")!);
    }
    expect(seen).toEqual(["Seven (STANDARD)", "Seven (PRIORITY)", "Seven (HIGHEST)", "Seven"]);
    expect(tile().tagName).toBe("BUTTON");
    fireEvent.click(tile());
    fireEvent.click(within(overlay).getByRole("button", { name: "Abrams" }));
    expect(within(overlay).getByRole("button", { name: "Done (2 selected)" })).toBeTruthy();
    expect(store.current().applicantHeroes.map((h) => h.heroId)).toEqual([2, 6]);
  });

  it("moves a thumb by drag and by key, the minimum never past the maximum", async () => {
    await panel("create");
    const track = document.querySelector<HTMLElement>(".rank-slider__track")!;
    track.getBoundingClientRect = () => ({ left: 100, width: 650, top: 0, right: 750, bottom: 6, height: 6, x: 100, y: 0, toJSON() {} });
    const [low, high] = screen.getAllByRole("slider");
    fireEvent.keyDown(high, { key: "Home" });
    fireEvent.keyDown(high, { key: "ArrowRight" });
    expect(high.getAttribute("aria-valuenow")).toBe("12");
    fireEvent.keyDown(low, { key: "End" });
    expect(low.getAttribute("aria-valuenow")).toBe("12");
    fireEvent.keyDown(low, { key: "Home" });
    fireEvent.keyDown(high, { key: "End" });
    fireEvent.keyDown(high, { key: "ArrowLeft" });
    expect(high.getAttribute("aria-valuenow")).toBe("115");
    // Half way along the track is index 33 (rank 64); then far past the maximum.
    fireEvent.mouseDown(low);
    fireEvent.mouseMove(document, { clientX: 425 });
    expect(low.getAttribute("aria-valuenow")).toBe("64");
    fireEvent.mouseMove(document, { clientX: 5000 });
    expect(low.getAttribute("aria-valuenow")).toBe("115");
    fireEvent.mouseUp(document);
    fireEvent.mouseMove(document, { clientX: 100 });
    expect(low.getAttribute("aria-valuenow")).toBe("115");
  });
});

describe("party finder page", () => {
  it("signed out: a disabled panel and the sign-in prompt, no connection", async () => {
    await mount(<LfgPage store={store} />, false);
    expect(screen.getByText("Sign in with Steam to find or create parties.")).toBeTruthy();
    expect(button("Create")).toHaveProperty("disabled", true);
    expect(calls("lfg_set_active")).toHaveLength(0);
  });

  it("signed in: activates, asks for the own party after 500 ms and opens Create for a hosted party", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    shell.answer("lfg_get_state", lfgDocument({ connectionStatus: "connected", myParty: party("mine") }));
    const view = await mount(<LfgPage store={store} />);
    expect(calls("lfg_set_active").map((c) => c.args)).toEqual([{ active: true }]);
    expect(calls("lfg_get_my_party")).toHaveLength(0);
    await act(async () => vi.advanceTimersByTime(500));
    expect(calls("lfg_get_my_party")).toHaveLength(1);
    expect(screen.getByText("Pending Applications")).toBeTruthy();
    view.unmount();
    expect(calls("lfg_set_active").map((c) => c.args)).toEqual([{ active: true }, { active: false }]);
  });
});

describe("hero choices", () => {
  it("cycles none, Standard, Priority, Highest, none, keeping a chosen hero's place", () => {
    let choices: HeroChoice[] = [{ heroId: 6, priority: "STANDARD" }];
    const seen = [];
    for (let i = 0; i < 4; i += 1) {
      choices = cycleHero(choices, 2);
      seen.push(choices.map((c) => `${c.heroId}:${c.priority}`).join());
    }
    expect(seen).toEqual(["6:STANDARD,2:STANDARD", "6:STANDARD,2:PRIORITY", "6:STANDARD,2:HIGHEST", "6:STANDARD"]);
  });

  it("sorts by priority, then by name with a leading The moved to the end", () => {
    expect(heroSortName("The Doorman")).toBe("Doorman, The");
    const sorted = sortChoices(
      [
        { heroId: 15, priority: "STANDARD" },
        { heroId: 20, priority: "STANDARD" },
        { heroId: 6, priority: "STANDARD" },
        { heroId: 2, priority: "HIGHEST" },
        { heroId: 17, priority: "ODD" as never },
        { heroId: 1, priority: "PRIORITY" },
      ],
      heroesById(),
    );
    expect(sorted.map((c) => c.heroId)).toEqual([2, 1, 6, 15, 20, 17]);
  });

  it("reads a party's range with one, both or no ends, and clamps slider moves", () => {
    expect(partyRangeText(party("p", { rankMin: null, rankMax: null }))).toBe("Any");
    expect(partyRangeText(party("p", { rankMin: 11, rankMax: 116 }))).toBe("Initiate I – Eternus VI");
    expect(partyRangeText(party("p", { rankMin: null, rankMax: 24 }))).toBe("≤Seeker IV");
    expect(movedRange("min", 66, 31, 54)).toEqual([54, 54]);
    expect(movedRange("max", 16, 31, 54)).toEqual([31, 31]);
    expect(rankAt(-50, 0, 650)).toBe(11);
    expect(rankAt(10000, 0, 650)).toBe(116);
  });
});
