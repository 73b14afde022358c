import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { IngestionDecisionPanel, type DecisionActions } from "../src/pages/ingest/IngestionDecisionPanel";
import { IngestMatchCard } from "../src/pages/ingest/IngestMatchCard";
import { identityName } from "../src/pages/ingest/IngestionOverviewPanel";
import { IngestPageModel, matchSummaryUrl, type IngestPageSnapshot } from "../src/pages/ingest/ingestModel";
import {
  BACKEND_UNREACHABLE_TEXT,
  checkProgressText,
  checkVerdictText,
  dateText,
  netWorthText,
  resultText,
  slotPosition,
  statusMessage,
  timeSince,
  timingText,
} from "../src/pages/ingest/ingestText";
import { MatchIngestionPage, STALE_TEXT } from "../src/pages/ingest/MatchIngestionPage";
import { ALL_GROUPS, modesArgument, toggleGroup } from "../src/pages/ingest/modeGroups";
import { PageNavigator } from "../src/pages/ingest/PageNavigator";
import { statsFromDocument } from "../src/pages/ingest/useSelectedStats";
import type { IngestPageState } from "../src/services/commands";
import type { LivePlayer } from "../src/services/types";
import { connectionStore, REACHED } from "../src/services/connection";
import { clearBackendMatchCache } from "../src/services/matches";
import { fakeShellForEachTest, flush } from "./fakeShell";
import { backendSync, cards, checkStatus, ingestCard, pageState } from "./fixtures/ingest/pageState";
import { mountWithProviders } from "./pageProviders";

const shell = fakeShellForEachTest({
  tearDown: () => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  },
});
beforeEach(() => {
  clearBackendMatchCache();
  vi.spyOn(console, "error").mockImplementation(() => {});
});

const calls = (cmd: string) => shell.calls.filter((call) => call.cmd === cmd);
const lastArgs = (cmd: string) => calls(cmd).at(-1)?.args;

// Replies that the test resolves itself, in any order.
function heldReplies() {
  const pending: Array<{ args: unknown; resolve: (v: unknown) => void; reject: (e: unknown) => void }> = [];
  const answer = (args: unknown) =>
    new Promise((resolve, reject) => {
      pending.push({ args, resolve, reject });
    });
  return { pending, answer };
}

async function openModel(view: IngestPageState | ((args: Record<string, unknown> | undefined) => unknown) = pageState()) {
  shell.answerMalformed("ingest_page_state", view);
  const model = new IngestPageModel();
  const close = model.open();
  await act(flush);
  return { model, close };
}

async function mountPage(view: IngestPageState | ((args: Record<string, unknown> | undefined) => unknown) = pageState()) {
  shell.answerMalformed("ingest_page_state", view);
  shell.answer("ingest_check_get", checkStatus());
  const result = await mountWithProviders(shell, <MatchIngestionPage />, { signedIn: true });
  await act(flush);
  return result;
}

describe("ingestion page refreshes", () => {
  it("folds a burst of the program's events within 150 ms into one view request", async () => {
    vi.useFakeTimers();
    shell.answer("ingest_page_state", pageState());
    const close = new IngestPageModel().open();
    await vi.advanceTimersByTimeAsync(0);
    const before = calls("ingest_page_state").length;
    const events = ["match_status", "history_progress", "history_sync", "match_enriched"];
    for (let i = 0; i < 10; i += 1) {
      shell.emit(events[i % events.length], { match_id: "1", status: "available" });
      await vi.advanceTimersByTimeAsync(14);
    }
    expect(calls("ingest_page_state")).toHaveLength(before);
    await vi.advanceTimersByTimeAsync(150);
    expect(calls("ingest_page_state")).toHaveLength(before + 1);
    close();
  });

  it("shows only the reply to the newest request, whatever order the replies come in", async () => {
    const held = heldReplies();
    const { model } = await openModel((args) => held.answer(args));
    held.pending[0].resolve(pageState());
    await act(flush);
    model.pressFilter("waiting");
    model.pressFilter("available");
    const waitingView = pageState({ page: { filter: "waiting", cards: cards(3, { status: "waiting" }) } });
    const availableView = pageState({ page: { filter: "available", cards: cards(2, { status: "available" }) } });
    held.pending[2].resolve(availableView);
    await act(flush);
    held.pending[1].resolve(waitingView);
    await act(flush);
    expect(model.snapshot().view).toBe(availableView);
    // A late failure of an older request marks nothing stale either.
    model.goToPage(2);
    model.goToPage(3);
    held.pending[4].resolve(pageState({ page: { index: 3 } }));
    held.pending[3].reject("slow and failed");
    await act(flush);
    expect(model.snapshot().stale).toBe(false);
    expect(model.snapshot().page).toBe(3);
  });

  it("adopts the page the program shows and keeps the selected card current", async () => {
    const first = cards(16);
    const { model } = await openModel(pageState({ page: { cards: first } }));
    model.select(first[2]);
    const moved = { ...first[2], status: "available" };
    shell.answer("ingest_page_state", pageState({ page: { index: 12, cards: [moved] } }));
    model.goToPage(40);
    await act(flush);
    expect(model.snapshot().page).toBe(12);
    expect(model.snapshot().selected).toEqual(moved);
  });

  it("tells the program when the page opens and when it closes", async () => {
    const view = await mountPage();
    expect(calls("ingest_page_active").map((c) => c.args)).toEqual([{ open: true }]);
    view.unmount();
    expect(calls("ingest_page_active").map((c) => c.args)).toEqual([{ open: true }, { open: false }]);
  });
});

describe("ingestion page views", () => {
  it("shows a loading state before the first view, not the history walkthrough", async () => {
    const held = heldReplies();
    await mountPage((args) => held.answer(args));
    expect(screen.getByRole("status").textContent).toContain("Loading match history");
    expect(screen.queryByText("Build your match history")).toBeNull();
    // The sign-in arriving asks again; only the newest reply counts.
    for (const reply of held.pending) reply.resolve(pageState({ progress: { total: 0, canonTotal: 0 } }));
    await act(flush);
    expect(screen.getByText("Build your match history")).toBeTruthy();
  });

  it("keeps the last view when a refresh fails, marked stale with a retry", async () => {
    let fail = false;
    await mountPage(() => (fail ? Promise.reject("db busy") : pageState()));
    fail = true;
    fireEvent.click(screen.getByRole("button", { name: "2" }));
    await act(flush);
    expect(screen.getByText(STALE_TEXT)).toBeTruthy();
    expect(document.querySelectorAll(".ingest-history__grid .ingest-card--normal")).toHaveLength(16);
    fail = false;
    fireEvent.click(within(screen.getByText(STALE_TEXT).parentElement!).getByRole("button", { name: "Retry" }));
    await act(flush);
    expect(screen.queryByText(STALE_TEXT)).toBeNull();
  });

  it("shows no counts beside a check that never reached Quillmarsh, and the counts of the last check that did", async () => {
    const failed = { running: false, ok: false, error: "Could not reach Quillmarsh. Check your connection and try again." };
    const countsShown = () => Array.from(document.querySelectorAll(".ingest-box__count"), (count) => count.textContent);
    await mountPage(pageState({ progress: { backend: backendSync({ ...failed, syncedAt: 0 }) } }));
    expect(screen.getByRole("alert").textContent).toBe(failed.error);
    expect(countsShown()).toEqual(["–", "–", "–", "–", "–"]);
    expect(document.querySelector(".ingest-identity__history")?.textContent).not.toContain("Matches Ingested");
    cleanup();
    await mountPage(pageState({ progress: { backend: backendSync({ ...failed, syncedAt: Date.now() - 60000 }) } }));
    expect(countsShown()).toEqual(["82", "93", "6", "0", "4"]);
    expect(document.querySelector(".ingest-identity__history")?.textContent).toContain("(82/185 Matches Ingested)");
  });

  it("says Quillmarsh cannot be reached while it cannot, whatever the failed check replied, and checks again once it answers", async () => {
    connectionStore.reset();
    const failed = { running: false, ok: false, syncedAt: 0, error: "Quillmarsh does not support this check yet. Try again after the next update." };
    try {
      await mountPage(pageState({ progress: { backend: backendSync(failed) } }));
      expect(screen.getByRole("alert").textContent).toBe(failed.error);
      const checksBefore = calls("ingest_history_sync_backend").length;
      act(() => connectionStore.report("backend", { kind: "unreachable", error: "Connection refused" }));
      expect(screen.getByRole("alert").textContent).toBe(BACKEND_UNREACHABLE_TEXT);
      expect(calls("ingest_history_sync_backend")).toHaveLength(checksBefore);
      act(() => connectionStore.report("backend", REACHED));
      await act(flush);
      expect(calls("ingest_history_sync_backend").length).toBeGreaterThan(checksBefore);
    } finally {
      connectionStore.reset();
    }
  });

  it("presses a status box to filter and presses it again for everything, each time from page 1 without a selection", async () => {
    const page = cards(16);
    await mountPage((args) => pageState({ page: { index: args?.page as number, cards: page } }));
    fireEvent.click(screen.getByRole("button", { name: "3" }));
    await act(flush);
    fireEvent.click(document.querySelector(`.ingest-card[data-match-id="${page[4].matchId}"]`)!);
    await act(flush);
    expect(lastArgs("ingest_page_state")).toMatchObject({ page: 3, selected: page[4].matchId });
    const box = () => document.querySelector<HTMLButtonElement>('.ingest-box[data-status="waiting"]')!;
    fireEvent.click(box());
    await act(flush);
    expect(lastArgs("ingest_page_state")).toEqual({ page: 1, filter: "waiting", modes: null, selected: null });
    expect(box().getAttribute("aria-pressed")).toBe("true");
    expect(box().title).toBe("Show all matches");
    fireEvent.click(box());
    await act(flush);
    expect(lastArgs("ingest_page_state")).toEqual({ page: 1, filter: null, modes: null, selected: null });
    expect(box().title).toBe("Show only needs action matches");
  });

  it("sends the mode groups as the game's mode names in the fixed order, an empty list for none and null for all", async () => {
    expect(modesArgument(ALL_GROUPS)).toBeNull();
    expect(modesArgument([])).toEqual([]);
    expect(toggleGroup(["coop", "ranked"], "standard")).toEqual(["standard", "ranked", "coop"]);
    await mountPage();
    fireEvent.click(screen.getByRole("button", { name: "Filter by game mode" }));
    const popup = screen.getByRole("dialog", { name: "Game Mode" });
    fireEvent.click(within(popup).getByLabelText("All"));
    await act(flush);
    expect(lastArgs("ingest_page_state")).toMatchObject({ page: 1, modes: [] });
    fireEvent.click(within(popup).getByLabelText("Coop Bot Matches"));
    fireEvent.click(within(popup).getByLabelText("Ranked Matches"));
    await act(flush);
    expect(lastArgs("ingest_page_state")).toMatchObject({ modes: ["Ranked", "Co-op Bot"] });
    expect(document.querySelector(".ingest-mode-filter__dot")).not.toBeNull();
    fireEvent.click(within(popup).getByLabelText("All"));
    await act(flush);
    expect(lastArgs("ingest_page_state")).toMatchObject({ modes: null });
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Game Mode" })).toBeNull();
  });

  it("moves between the grid's cards with the arrow keys", async () => {
    await mountPage();
    const grid = Array.from(document.querySelectorAll<HTMLElement>(".ingest-history__grid .ingest-card--normal"));
    grid[5].focus();
    fireEvent.keyDown(grid[5], { key: "ArrowDown" });
    expect(document.activeElement).toBe(grid[9]);
    fireEvent.keyDown(grid[9], { key: "ArrowLeft" });
    expect(document.activeElement).toBe(grid[8]);
    fireEvent.keyDown(grid[8], { key: "ArrowUp" });
    fireEvent.keyDown(grid[4], { key: "ArrowUp" });
    fireEvent.keyDown(grid[0], { key: "ArrowUp" });
    expect(document.activeElement).toBe(grid[0]);
    fireEvent.keyDown(grid[0], { key: "Enter" });
    await act(flush);
    expect(grid[0].getAttribute("aria-pressed")).toBe("true");
  });

  it("names the game's player with a warning when the game's account is not the signed-in one", async () => {
    const live = pageState({ account: { source: "live", mismatch: true, accountId: "777" } });
    const players = [{ slot: 2, is_local: false, name: "Other" }, { slot: 1, is_local: true, name: "Game Name" }];
    expect(identityName(live, { name: "Steam Me" }, players as LivePlayer[])).toBe("Game Name");
    expect(identityName(pageState(), { name: "Steam Me" }, players as LivePlayer[])).toBe("Steam Me");
    expect(identityName(pageState({ account: { accountId: "777" } }), null, [])).toBe("Account 777");
    await mountPage(live);
    expect(screen.getByRole("img", { name: /logged in as a different account/ })).toBeTruthy();
  });

  it("asks to sign in or launch the game while there is no account", async () => {
    await mountPage(pageState({ account: { source: "none", accountId: "" } }));
    expect(screen.getByText("Sign in or launch Deadlock to track match ingestion status.")).toBeTruthy();
    expect(screen.getByText("Build your match history")).toBeTruthy();
  });
});

describe("page navigator", () => {
  it.each([
    [7, ["1", "...", "6", "7", "8", "...", "12"]],
    [2, ["1", "2", "3", "4", "...", "12"]],
    [11, ["1", "...", "9", "10", "11", "12"]],
  ])("on page %i of 12 reads %j", (current, expected) => {
    render(<PageNavigator current={current} pages={12} onPage={() => {}} />);
    const shown = Array.from(document.querySelectorAll(".page-navigator__page, .page-navigator__gap")).map((e) => e.textContent);
    expect(shown).toEqual(expected);
    expect(document.querySelector(".page-navigator__page.is-current")?.textContent).toBe(String(current));
  });

  it("jumps to a whole page number in range and ignores anything else", () => {
    const onPage = vi.fn();
    render(<PageNavigator current={1} pages={12} onPage={onPage} />);
    const box = screen.getByPlaceholderText("Page") as HTMLInputElement;
    for (const typed of ["13", "0", "abc", "2.5"]) {
      fireEvent.change(box, { target: { value: typed } });
      fireEvent.click(screen.getByRole("button", { name: "Go" }));
    }
    expect(onPage).not.toHaveBeenCalled();
    fireEvent.change(box, { target: { value: "12" } });
    fireEvent.click(screen.getByRole("button", { name: "Go" }));
    expect(onPage).toHaveBeenCalledWith(12);
    expect(box.value).toBe("");
    expect((screen.getByTitle("Previous page") as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("copy next id", () => {
  it("copies a selected waiting card's id and clears the selection; with another card the program's next one", async () => {
    shell.answer("ingest_copy_next", (args: Record<string, unknown> | undefined) => ({ matchId: (args?.matchId as string) ?? "40100190", index: 1, total: 5 }));
    const { model } = await openModel();
    const waiting = ingestCard({ matchId: "40100195", status: "waiting" });
    model.select(waiting);
    await expect(model.copyNext()).resolves.toBe("40100195");
    expect(lastArgs("ingest_copy_next")).toEqual({ matchId: "40100195", modes: null });
    expect(model.snapshot().selected).toBeNull();
    const queued = ingestCard({ matchId: "40100196", status: "ingesting" });
    model.select(queued);
    await expect(model.copyNext()).resolves.toBe("40100190");
    expect(lastArgs("ingest_copy_next")).toEqual({ matchId: null, modes: null });
    expect(model.snapshot().selected?.matchId).toBe("40100196");
  });

  it("copies nothing but digits, and says what failed", async () => {
    shell.answer("ingest_copy_next", { matchId: "4010;rm -rf", index: 0, total: 0 });
    const { model } = await openModel();
    await expect(model.copyNext()).resolves.toBeNull();
    shell.fail("ingest_copy_next", "Sign in or launch Deadlock first.");
    await expect(model.copyNext()).resolves.toBeNull();
    expect(model.snapshot().result?.text).toBe("Sign in or launch Deadlock first.");
    shell.fail("ingest_copy_next", { code: 1 } as unknown as string);
    await model.copyNext();
    expect(model.snapshot().result?.text).toBe("Could not copy the next ID. Try again.");
  });

  it("hands the clipboard the promise of the id inside the click, and shows the id when the engine refuses", async () => {
    const held = heldReplies();
    shell.answerMalformed("ingest_copy_next", (args: Record<string, unknown> | undefined) => held.answer(args));
    const written: unknown[] = [];
    vi.stubGlobal("ClipboardItem", class {
      constructor(readonly items: Record<string, Promise<Blob>>) {}
    });
    const write = vi.fn((items: Array<{ items: Record<string, Promise<Blob>> }>) =>
      items[0].items["text/plain"].then((blob) => {
        written.push(blob);
        throw new Error("NotAllowedError");
      }),
    );
    Object.defineProperty(navigator, "clipboard", { value: { write }, configurable: true });
    document.execCommand = vi.fn(() => false);
    await mountPage(pageState({ page: { filter: "waiting", cards: cards(3, { status: "waiting" }) }, copyNext: { copied: null, next: null, index: 0, total: 3 } }));
    fireEvent.click(document.querySelector('.ingest-box[data-status="waiting"]')!);
    await act(flush);
    fireEvent.click(screen.getByRole("button", { name: "Copy Next ID" }));
    // The write started before the command answered.
    expect(write).toHaveBeenCalledTimes(1);
    held.pending[0].resolve({ matchId: "40100199", index: 0, total: 3 });
    await act(flush);
    await act(flush);
    expect(written).toHaveLength(1);
    expect(document.execCommand).toHaveBeenCalledWith("copy");
    expect(document.querySelector(".ingest-result")?.textContent).toBe("Copy failed, the ID is 40100199");
    expect(document.querySelector(".ingest-result__id")?.textContent).toBe("40100199");
  });
});

describe("page actions", () => {
  it.each([
    ["a status reply", () => Promise.resolve({ status: "needs_history_open" }), statusMessage("needs_history_open")],
    ["an unknown status", () => Promise.resolve({ status: "weird" }), "Status: weird"],
    ["a failure text", () => Promise.reject("invalid match_id: x"), "invalid match_id: x"],
    ["a failure without text", () => Promise.reject({}), "Something went wrong. Try again."],
  ])("retry with %s puts the right words on the result line and refreshes", async (_name, reply, text) => {
    shell.answerMalformed("ingest_retry", reply);
    const { model } = await openModel();
    const before = calls("ingest_page_state").length;
    await model.runAction("retry", ingestCard({ matchId: "5" }));
    expect(model.snapshot().result?.text).toBe(text);
    expect(model.snapshot().busy).toBe(false);
    expect(calls("ingest_page_state")).toHaveLength(before + 1);
  });

  it("knows each reply status's message", () => {
    expect(
      ["available", "ingesting", "deadlock_ingested", "needs_history_open", "unknown_match", "not_attached", "toString"].map(
        statusMessage,
      ),
    ).toEqual([
      "Done: Quillmarsh has this match now.",
      "Started: the match is queued and moving through the pipeline.",
      "Started: waiting for Quillmarsh to process the match.",
      "Nothing online has this match. Open it in your in-game history so the companion can read it.",
      "This match is not tracked yet.",
      "Launch Deadlock first.",
      "Status: toString",
    ]);
  });

  it("opens the match on the site only for decimal ids", async () => {
    expect(matchSummaryUrl("41234567", "40100200")).toBe("https://site.test/profile/41234567/matches/40100200/summary");
    expect(matchSummaryUrl("41234567", "401/../admin")).toBeNull();
    expect(matchSummaryUrl("4123 4567", "40100200")).toBeNull();
    const { model } = await openModel(pageState({ account: { accountId: "41234567?x=1" } }));
    model.openOnSite(ingestCard());
    expect(calls("open_external")).toHaveLength(0);
  });

  it("takes the statistics of the account's player from the backend's match when the card has none", async () => {
    expect(statsFromDocument({ sapphireflameBadgeNumber: 54, players: [{ account_id: 41234567, mvpScore: 71.2, globalRank: 3 }] }, "41234567"))
      .toEqual({ mvpScore: 71.2, globalRank: 3, averageRank: 54 });
    expect(statsFromDocument({ players: [] }, "41234567")).toEqual({ mvpScore: null, globalRank: null, averageRank: null });
    shell.answer("quillmarsh_get", JSON.stringify({ players: [{ account_id: 41234567, mvpScore: 71.2, globalRank: 3 }], matchDurationSeconds: 1800 }));
    const page = cards(16, { status: "available" });
    await mountPage(pageState({ page: { cards: page } }));
    fireEvent.click(document.querySelector(`.ingest-card[data-match-id="${page[0].matchId}"]`)!);
    await act(flush);
    await act(flush);
    expect(lastArgs("quillmarsh_get")).toEqual({ path: `/match/${page[0].matchId}` });
    const large = document.querySelector(".ingest-decision .ingest-card--large")!;
    expect(large.textContent).toContain("#3");
    expect(large.textContent).toContain("Placement");
  });
});

const noActions: DecisionActions = {
  openOnSite: () => {},
  retry: () => {},
  markUnavailable: () => {},
  checkAll: () => {},
  stopCheck: () => {},
  copyNext: () => {},
  startOver: () => {},
  pause: () => {},
  resume: () => {},
};

function snapshot(over: Partial<IngestPageSnapshot> = {}): IngestPageSnapshot {
  return {
    page: 1,
    view: pageState(),
    stale: false,
    filter: "all",
    groups: ALL_GROUPS,
    selected: null,
    busy: false,
    result: null,
    check: null,
    ...over,
  };
}

const panel = (over: Partial<IngestPageSnapshot>, stats = null) =>
  render(<IngestionDecisionPanel snapshot={snapshot(over)} stats={stats} actions={noActions} />);

describe("decision panel", () => {
  it.each([
    ["waiting", false],
    ["unavailable", false],
    ["ingesting", true],
    ["available", true],
    ["not_ingested", true],
  ])("shows the result line for a selected %s card: %s", (status, shown) => {
    panel({ selected: ingestCard({ status }), result: { text: "Status: x" } });
    expect(document.querySelector(".ingest-result") !== null).toBe(shown);
  });

  it("shows no result line without a selection, so a refused check leaves the check block as it was", () => {
    panel({ filter: "not_ingested", result: { text: "Sign in or launch Deadlock first." } });
    expect(document.querySelector(".ingest-result")).toBeNull();
    expect(document.querySelector(".ingest-block--check")?.textContent).toContain(
      '93 matches not found on Quillmarsh. Click "Check All Matches" to start the ingestion process.',
    );
  });

  it("shows the copy columns rather than a selected waiting card under Needs Action", () => {
    const next = ingestCard({ matchId: "40100190", status: "waiting" });
    panel({
      filter: "waiting",
      selected: ingestCard({ matchId: "40100191", status: "waiting" }),
      view: pageState({ copyNext: { copied: null, next, index: 2, total: 6 }, session: { copied: 2, ingested: 1 } }),
    });
    expect(document.querySelector(".ingest-card--compact")).toBeNull();
    expect(screen.getByText("Nothing copied yet")).toBeTruthy();
    expect(document.querySelector(".ingest-card--slim")?.getAttribute("data-match-id")).toBe("40100190");
    expect(screen.getByText("1 ingested, 2 copied, 6 to go")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Start over" })).toBeTruthy();
  });

  it("tells a waiting match's place in the game's history", () => {
    panel({ selected: ingestCard({ status: "waiting", page: 3, slot: 6 }) });
    expect(document.querySelector(".ingest-paste__steps")?.textContent).toContain("Go to Page 3.");
    expect(document.querySelector(".ingest-paste__steps")?.textContent).toContain("Click the match at Row 2, Column 2.");
    expect(screen.getByRole("img", { name: "Row 2, column 2 on page 3" })).toBeTruthy();
    expect(screen.getByRole("button", { name: /No data in game/ }).title).toContain("failed to download the match metadata");
  });

  it("reads a stopped check and a single match needing action", () => {
    expect(checkProgressText(checkStatus({ done: 12, total: 40, cancelled: true, running: false, startedAt: 5 }))).toBe(
      "12 / 40 checked (stopped)",
    );
    expect(checkVerdictText(checkStatus({ found: 2, ingested: 1, failed: 1, needsAction: 1 }))).toBe(
      "2 found (1 on Quillmarsh, 1 failed), 1 needs action",
    );
    expect(checkVerdictText(checkStatus({ needsAction: 3 }))).toBe("0 found, 3 need action");
    panel({ filter: "not_ingested", check: checkStatus({ done: 40, total: 40, needsAction: 1, startedAt: 5, finishedAt: 9 }) });
    expect(screen.getByText("Check Again")).toBeTruthy();
    expect(document.querySelector(".ingest-block--check")?.textContent).toContain("Open Needs Action and use Copy Next ID");
  });

  it("offers no data in game in the queue only for a selected queued match", () => {
    panel({ filter: "ingesting", selected: ingestCard({ status: "waiting" }) });
    const queue = () => within(document.querySelector<HTMLElement>(".ingest-block--queue")!);
    const idle = queue().getByRole("button", { name: "No data in game" }) as HTMLButtonElement;
    expect(idle.disabled).toBe(true);
    expect(idle.title).toBe("Select a queued match first, then use this if Deadlock cannot download its data at all.");
    cleanup();
    panel({ filter: "ingesting", selected: ingestCard({ status: "ingesting" }), view: pageState({ rateLimited: true }) });
    expect((queue().getByRole("button", { name: "No data in game" }) as HTMLButtonElement).disabled).toBe(false);
    expect(screen.getByRole("button", { name: /Resume Ingestion/ })).toBeTruthy();
  });
});

describe("card texts", () => {
  it.each([
    [1, 1, 1],
    [16, 4, 4],
    [6, 2, 2],
  ])("slot %i is row %i, column %i", (slot, row, column) => {
    expect(slotPosition(slot)).toEqual({ row, column });
  });

  it("reads a brawl by its rounds and its average round", () => {
    const brawl = ingestCard({ outcome: "win", mode: "Street Brawl", brawl: { us: 3, them: 1, avgRoundS: 154 } });
    expect(resultText(brawl)).toBe("Win (3 - 1)");
    expect(timingText(brawl)).toBe("2:34 avg round");
    expect(timingText({ ...brawl, brawl: { us: 3, them: 1, avgRoundS: 0 } })).toBe("");
    expect(timingText(ingestCard({ durationS: 0 }))).toBe("");
    expect(resultText(ingestCard({ outcome: "surrendered" }))).toBe("Unknown");
  });

  it.each([
    [23456, "23.5k"],
    [999, "999"],
    [null, "0"],
  ])("net worth %s reads %s", (value, text) => {
    expect(netWorthText(value)).toBe(text);
  });

  it("dates a match as month/day/year and a 24-hour time, or says it is unknown", () => {
    const at = new Date(2025, 2, 4, 21, 5).getTime() / 1000;
    expect(dateText(at)).toBe("3/4/2025 21:05");
    expect(dateText(null)).toBe("Unknown date");
  });

  it("shows neither placement nor grade for an ingested match whose MVP score is 0", () => {
    render(<IngestMatchCard card={ingestCard({ status: "available" })} form="large" stats={{ mvpScore: 0, globalRank: 2, averageRank: null }} />);
    expect(screen.queryByText("Placement")).toBeNull();
    expect(screen.queryByText("Grade")).toBeNull();
    expect(screen.getByText("23.5k")).toBeTruthy();
    expect(screen.getByText("7/2/11")).toBeTruthy();
  });

  it("badges a copied match that waits for the game's data as Awaiting Data, and names the card for a reader", () => {
    render(<IngestMatchCard card={ingestCard({ status: "ingesting", awaitingGame: true, mode: "Ranked", lowPri: true })} onSelect={() => {}} />);
    expect(document.querySelector(".ingest-badge")?.textContent).toBe("Awaiting Data");
    expect(screen.getByRole("button", { name: /^Ranked \(low priority\), Hero 1, Win, .*, Awaiting Data$/ })).toBeTruthy();
  });
});

describe("time since the last check", () => {
  const now = new Date(2025, 2, 4, 21, 15).getTime();
  it.each([
    [0, "never"],
    [now - 20 * 1000, "just now"],
    [now - 29 * 1000, "just now"],
    [now - 31 * 1000, "1 min ago"],
    [now - 59 * 60000, "59 min ago"],
    [now - 60 * 60000, "Mar 4, 08:15 PM"],
  ])("%s reads %s", (at, text) => {
    expect(timeSince(at, now)).toBe(text);
  });
});
