// What the interface shows while the services it reads cannot be reached:
// the connection state the requests feed, the frame's notice, and the
// not-available forms of ranks, names and quests.
import { act, cleanup, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { DualRankBadge, PlayerRankBadge, RANK_UNAVAILABLE_TITLE } from "../src/components/PlayerRankBadge";
import { AccountSection } from "../src/frame/AccountSection";
import { ConnectionNotice, connectionNoticeText } from "../src/frame/ConnectionNotice";
import { BUILT_IN_TITLE, builtInText, CLAIM_BUILT_IN, CLAIM_OFFLINE, QuestsPanel } from "../src/pages/quests/QuestsPanel";
import { QuestStore } from "../src/pages/quests/questStore";
import { AccountProvider } from "../src/services/account";
import { apiRead, readFailed } from "../src/services/api";
import { ConnectionStore, connectionStore, outcomeOfFailure, REACHED } from "../src/services/connection";
import { C4Store } from "../src/services/stores/c4";
import { LfgStore } from "../src/services/stores/lfg";
import { type FakeShell, flush, installFakeShell, removeFakeShell } from "./fakeShell";
import { c4Document } from "./fixtures/c4/documents";
import { lfgDocument } from "./fixtures/lfg/documents";
import { questState } from "./fixtures/quests/state";
import { hideout, livePlayer } from "./lobbyFixtures";

// One shell for the file: the live store subscribes once, through the
// shell of the first test that reads it.
const shell: FakeShell = installFakeShell();
beforeEach(() => {
  shell.reset();
  connectionStore.reset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});
afterAll(() => removeFakeShell());

const REFUSED = "error sending request for url (http://127.0.0.1:9/api/x): Connection refused";

describe("connection state", () => {
  it.each([
    ["HTTP 404: no such player", "reachable"],
    ["HTTP 500: boom", "reachable"],
    ["HTTP 401: expired", "reachable"],
    ["HTTP 502: bad gateway", "unreachable"],
    ["HTTP 504: gateway timeout", "unreachable"],
    [REFUSED, "unreachable"],
    ["operation timed out", "unreachable"],
    ["", "unreachable"],
    ["Host not allow-listed: evil.test", "silent"],
    ["command channel unavailable", "silent"],
  ])("a request failing with %j says the service is %s", (error, kind) => {
    expect(outcomeOfFailure(error).kind).toBe(kind);
  });

  it("holds the first failure's time, tells of a return once, and stays quiet for repeats", () => {
    let now = 1000;
    const store = new ConnectionStore(() => now);
    const changes = vi.fn();
    const back = vi.fn();
    store.feed.subscribe(changes);
    store.onBack("backend", back);
    store.report("backend", REACHED);
    expect(back).not.toHaveBeenCalled();
    now = 2000;
    store.report("backend", { kind: "unreachable", error: "refused" });
    now = 3000;
    store.report("backend", { kind: "unreachable", error: "refused" });
    expect(store.current().backend).toEqual({ state: "unreachable", since: 2000, error: "refused", nextAttemptAt: null });
    expect(changes).toHaveBeenCalledTimes(2);
    store.report("backend", { kind: "silent" });
    store.report("backend", REACHED);
    store.report("backend", REACHED);
    expect(back).toHaveBeenCalledOnce();
    expect(store.current().backend).toEqual({ state: "reachable", at: 3000 });
    expect(store.current().matchData).toEqual({ state: "unknown" });
  });

  it("is fed by every backend read, and a read tells a failure from an answer and from not found", async () => {
    shell.fail("quillmarsh_get", REFUSED);
    const failed = await apiRead("/profile/steam-profile-with-rank/1");
    expect(failed).toEqual({ ok: false, unreachable: true, notFound: false });
    expect(readFailed(failed)).toBe(true);
    expect(connectionStore.current().backend.state).toBe("unreachable");
    shell.fail("quillmarsh_get", "HTTP 404: none");
    const missing = await apiRead("/profile/steam-profile-with-rank/1");
    expect(readFailed(missing)).toBe(false);
    expect(connectionStore.current().backend.state).toBe("reachable");
    shell.fail("http_get", REFUSED);
    await apiRead("https://api.community.test/v1/ranks");
    expect(connectionStore.current().matchData.state).toBe("unreachable");
    shell.answer("quillmarsh_get", "");
    expect(await apiRead("/profile/x")).toEqual({ ok: true, value: null });
  });

  it("shows a line per unreachable service in the frame, gone with the next answer", async () => {
    render(<ConnectionNotice />);
    expect(document.querySelector(".connection-notice")).toBeNull();
    act(() => connectionStore.report("backend", { kind: "unreachable", error: REFUSED }));
    const line = document.querySelector('.connection-notice__line[data-service="backend"]');
    expect(line?.textContent).toMatch(/^Quillmarsh cannot be reached \(since .+\): profiles, ranks, quests and game data are not available\. It retries by itself\.$/);
    const next = Date.now() + 9000;
    act(() => connectionStore.report("party", { kind: "unreachable", error: "refused", nextAttemptAt: next }));
    expect(document.querySelectorAll(".connection-notice__line")).toHaveLength(2);
    expect(connectionNoticeText("party", connectionStore.current().party)).toContain("the party finder is offline. Next try at");
    act(() => connectionStore.report("backend", REACHED));
    expect(document.querySelector('.connection-notice__line[data-service="backend"]')).toBeNull();
    act(() => connectionStore.report("party", REACHED));
    expect(document.querySelector(".connection-notice")).toBeNull();
  });
});

describe("the frame's notice of a page's socket", () => {
  const lineOf = (service: string) => document.querySelector(`.connection-notice__line[data-service="${service}"]`)?.textContent ?? null;

  interface Trouble {
    connectionStatus: string;
    connectionError: string;
    nextAttemptAt: number;
  }
  // The page's store, its state read answered "connecting", and a push of
  // its own document with the trouble.
  const pages = {
    board: () => {
      const store = new C4Store();
      shell.answer("c4_get_state", c4Document({ connectionStatus: "connecting" }));
      return { store, push: (trouble: Trouble) => store.accept(c4Document(trouble)) };
    },
    party: () => {
      const store = new LfgStore();
      shell.answer("lfg_get_state", lfgDocument({ connectionStatus: "connecting" }));
      return { store, push: (trouble: Trouble) => store.accept(lfgDocument(trouble)) };
    },
  };

  it.each(["board", "party"] as const)("goes once the %s page closes its socket, which nothing tries any more", async (service) => {
    const { store, push } = pages[service]();
    render(<ConnectionNotice />);
    const release = store.activate();
    await act(flush);
    await act(flush);
    act(() => push({ connectionStatus: "error", connectionError: "connection refused", nextAttemptAt: Date.now() + 9000 }));
    expect(lineOf(service)).toContain("Next try at");
    act(() => release());
    expect(lineOf(service)).toBeNull();
    expect(connectionStore.current()[service]).toEqual({ state: "unknown" });
  });

  it("says it retries by itself once the next try's time has passed", () => {
    vi.useFakeTimers();
    render(<ConnectionNotice />);
    act(() => connectionStore.report("board", { kind: "unreachable", error: "refused", nextAttemptAt: Date.now() + 5000 }));
    expect(lineOf("board")).toContain("Next try at");
    act(() => vi.advanceTimersByTime(5100));
    expect(lineOf("board")).toMatch(/games cannot be played\. It retries by itself\.$/);
  });
});

describe("ranks that could not be read", () => {
  it("show a dash in both boxes, never Unranked, and a known rank wins over the mark", () => {
    render(<DualRankBadge player={null} unavailable />);
    const boxes = Array.from(document.querySelectorAll(".rank-unavailable"));
    expect(boxes.map((box) => box.textContent)).toEqual(["—", "—"]);
    expect(boxes[0].getAttribute("title")).toBe(RANK_UNAVAILABLE_TITLE);
    expect(document.body.textContent).not.toMatch(/Unranked|No PP|Obscurus/);
    cleanup();
    render(<PlayerRankBadge player={null} unavailable />);
    expect(document.querySelectorAll(".rank-unavailable")).toHaveLength(1);
    cleanup();
    render(<DualRankBadge player={{ valveRankNumber: 45, estimatedRankNumber: 45 }} unavailable />);
    expect(document.querySelectorAll(".rank-unavailable")).toHaveLength(0);
  });
});

describe("the header's name without the backend", () => {
  const degraded = (profile?: Record<string, unknown>) => ({
    isAuthenticated: true,
    degraded: true,
    error: "validate_unreachable",
    accountId: "41234567",
    ...(profile ? { profile } : {}),
  });

  async function header() {
    render(
      <AccountProvider>
        <MemoryRouter>
          <AccountSection onOpenQuests={() => {}} />
        </MemoryRouter>
      </AccountProvider>,
    );
    await act(flush);
    await act(flush);
    return document.querySelector(".account-section__name")?.textContent;
  }

  it("is the stored account's name, and the backend is marked unreachable", async () => {
    shell.answer("auth_status", degraded({ name: "Stored Ann" }));
    expect(await header()).toBe("Stored Ann");
    expect(connectionStore.current().backend.state).toBe("unreachable");
  });

  it("is the game's persona name of the same account, else no name, never the account id", async () => {
    shell.answer("auth_status", degraded());
    expect(await header()).toBe("Player");
    expect(document.querySelector(".account-section")?.textContent).not.toContain("41234567");
    // Another account's persona is not ours.
    await act(async () => shell.emit("live", hideout([livePlayer({ slot: 0, team: 2, account: 999, name: "Someone Else", local: true })])));
    expect(document.querySelector(".account-section__name")?.textContent).toBe("Player");
    await act(async () => shell.emit("live", hideout([livePlayer({ slot: 0, team: 2, account: 41234567, name: "Persona Ann", local: true })])));
    expect(document.querySelector(".account-section__name")?.textContent).toBe("Persona Ann");
  });
});

describe("the built-in quest set", () => {
  async function open(signedIn: boolean) {
    const unconfirmed = { isAuthenticated: true, degraded: true, error: "validate_unreachable", accountId: "41234567" };
    shell.answer("auth_status", signedIn ? unconfirmed : { isAuthenticated: false });
    shell.answerMalformed("quests_get_state", { ...questState(Date.now()), local: true });
    render(
      <AccountProvider>
        <button className="account-section__quests">trophy</button>
        <QuestsPanel isOpen onClose={() => {}} store={new QuestStore()} />
      </AccountProvider>,
    );
    await act(flush);
    await act(flush);
    return document.querySelector(".quests-built-in")?.textContent ?? null;
  }

  const claimButtons = () => screen.getAllByRole("button", { name: /^Claim \d+ essence$/ }) as HTMLButtonElement[];

  it("is labelled as built in, says why when the backend cannot be reached, and offers no claim", async () => {
    expect(await open(false)).toBe(`${BUILT_IN_TITLE}. ${builtInText(false, false)}`);
    expect(claimButtons().every((button) => button.disabled && button.title === CLAIM_BUILT_IN)).toBe(true);
    cleanup();
    const text = await open(true);
    expect(text).toBe(`${BUILT_IN_TITLE}. ${builtInText(true, true)}`);
    expect(text).toContain("cannot be reached");
    expect(claimButtons().length).toBeGreaterThan(0);
    expect(claimButtons().every((button) => button.disabled && button.title === CLAIM_OFFLINE)).toBe(true);
  });

  it("is not labelled when the backend's own set arrives", async () => {
    shell.answer("auth_status", { isAuthenticated: false });
    shell.answer("quests_get_state", questState(Date.now()));
    render(
      <>
        <button className="account-section__quests">trophy</button>
        <QuestsPanel isOpen onClose={() => {}} store={new QuestStore()} />
      </>,
    );
    await act(flush);
    expect(screen.getByRole("dialog", { name: "Quests" })).toBeTruthy();
    expect(document.querySelector(".quests-built-in")).toBeNull();
    expect(claimButtons().some((button) => button.disabled)).toBe(false);
  });
});
