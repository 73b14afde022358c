// Coming back after the services return: the connection state repeats a
// failed read with growing waits until its service answers, and every
// feature that failed reads again on the first answer, whoever gets it.
import { act, cleanup, render } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { AccountSection } from "../src/frame/AccountSection";
import { QuestStore } from "../src/pages/quests/questStore";
import { AccountProvider } from "../src/services/account";
import { apiRead } from "../src/services/api";
import { ConnectionStore, connectionStore, RECOVERY_DELAYS_MS, REACHED } from "../src/services/connection";
import { loadRankList, rankListVersion, resetRankList } from "../src/services/ranks";
import { type FakeShell, flush, installFakeShell, removeFakeShell } from "./fakeShell";
import { questState } from "./fixtures/quests/state";

const shell: FakeShell = installFakeShell();
beforeEach(() => {
  shell.reset();
  connectionStore.reset();
});
afterEach(() => {
  cleanup();
  connectionStore.reset();
  vi.useRealTimers();
});
afterAll(() => removeFakeShell());

const REFUSED = "error sending request for url (http://127.0.0.1:9/api/x): Connection refused";
const unreachable = { kind: "unreachable", error: REFUSED } as const;
const callsOf = (cmd: string) => shell.calls.filter((call) => call.cmd === cmd).length;

describe("the connection state's recovery", () => {
  it("repeats the latest failed read at 5, 10, 20 and then every 30 s, and stops at the first answer", async () => {
    vi.useFakeTimers();
    const store = new ConnectionStore();
    const back = vi.fn();
    store.onBack("backend", back);
    const tries: number[] = [];
    const started = Date.now();
    let answers = false;
    const read = vi.fn(async () => {
      tries.push(Date.now() - started);
      store.report("backend", answers ? REACHED : unreachable, read);
    });
    store.report("backend", unreachable, read);
    // A second failure meanwhile asks nothing sooner.
    store.report("backend", unreachable, read);
    for (const wait of [...RECOVERY_DELAYS_MS, 30_000]) await act(() => vi.advanceTimersByTimeAsync(wait));
    expect(tries).toEqual([5_000, 15_000, 35_000, 65_000, 95_000]);
    answers = true;
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(store.current().backend.state).toBe("reachable");
    expect(back).toHaveBeenCalledOnce();
    await act(() => vi.advanceTimersByTimeAsync(120_000));
    expect(read).toHaveBeenCalledTimes(6);
  });

  it("asks nothing again for a failed send, nor once the service answered another request", async () => {
    vi.useFakeTimers();
    shell.fail("quillmarsh_post", REFUSED);
    await apiRead("/quests/1/claim", { method: "POST", body: {} });
    expect(connectionStore.current().backend.state).toBe("unreachable");
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(callsOf("quillmarsh_post")).toBe(1);

    shell.fail("quillmarsh_get", REFUSED);
    await apiRead("/profile/steam-profile-with-rank/1");
    connectionStore.report("backend", REACHED);
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(callsOf("quillmarsh_get")).toBe(1);
  });

  it("reads a failed GET again until the backend answers, and the frame's line goes with it", async () => {
    vi.useFakeTimers();
    shell.fail("quillmarsh_get", REFUSED);
    await apiRead("/info/heroes-full");
    await act(() => vi.advanceTimersByTimeAsync(RECOVERY_DELAYS_MS[0]));
    expect(callsOf("quillmarsh_get")).toBe(2);
    shell.answer("quillmarsh_get", "[]");
    await act(() => vi.advanceTimersByTimeAsync(RECOVERY_DELAYS_MS[1]));
    expect(callsOf("quillmarsh_get")).toBe(3);
    expect(connectionStore.current().backend.state).toBe("reachable");
  });
});

describe("features that failed against a service", () => {
  const signedIn = { isAuthenticated: true, accountId: "41234567", profile: { name: "Back Ann" } };

  // Fake timers or not, the page's promises settle.
  const settle = () => (vi.isFakeTimers() ? act(() => vi.advanceTimersByTimeAsync(0)) : act(flush));
  async function header() {
    render(
      <AccountProvider>
        <MemoryRouter>
          <AccountSection onOpenQuests={() => {}} />
        </MemoryRouter>
      </AccountProvider>,
    );
    await settle();
    await settle();
  }
  const name = () => document.querySelector(".account-section__name")?.textContent ?? null;

  it("sign in with the stored token once the backend answers, in a data folder that knew no account", async () => {
    vi.useFakeTimers();
    shell.answer("auth_status", { isAuthenticated: false, error: "validate_unreachable" });
    await header();
    expect(name()).toBeNull();
    expect(connectionStore.current().backend.state).toBe("unreachable");
    await act(() => vi.advanceTimersByTimeAsync(RECOVERY_DELAYS_MS[0]));
    expect(callsOf("auth_status")).toBe(2);
    shell.answer("auth_status", signedIn);
    await act(() => vi.advanceTimersByTimeAsync(RECOVERY_DELAYS_MS[1]));
    expect(name()).toBe("Back Ann");
    expect(connectionStore.current().backend.state).toBe("reachable");
    // Confirmed: nothing more is checked.
    await act(() => vi.advanceTimersByTimeAsync(120_000));
    expect(callsOf("auth_status")).toBe(3);
  });

  it("check an unconfirmed sign-in at once when any other request finds the backend back", async () => {
    shell.answer("auth_status", { isAuthenticated: true, degraded: true, error: "validate_unreachable", accountId: "41234567" });
    await header();
    expect(callsOf("auth_status")).toBe(1);
    shell.answer("auth_status", signedIn);
    await act(async () => connectionStore.report("backend", REACHED));
    await act(flush);
    expect(callsOf("auth_status")).toBe(2);
    expect(name()).toBe("Back Ann");
  });

  it("read the account's quests again when the backend is back, with no panel open", async () => {
    shell.answerMalformed("quests_get_state", { ...questState(Date.now()), local: true });
    shell.answerMalformed("quests_refresh", { ...questState(Date.now()), local: true });
    const connections = new ConnectionStore();
    const store = new QuestStore(connections);
    await store.start();
    expect(store.current().builtIn).toBe(true);
    const refreshes = callsOf("quests_refresh");
    connections.report("backend", unreachable);
    shell.answer("quests_refresh", questState(Date.now()));
    connections.report("backend", REACHED);
    await act(flush);
    expect(callsOf("quests_refresh")).toBe(refreshes + 1);
    expect(store.current().builtIn).toBe(false);
  });

  it("load the rank list when the game-assets service answers again", async () => {
    vi.useFakeTimers();
    resetRankList();
    shell.fail("http_get", REFUSED);
    loadRankList();
    await settle();
    expect(connectionStore.current().matchData.state).toBe("unreachable");
    const failedVersion = rankListVersion();
    shell.answer("http_get", JSON.stringify([{ tier: 1, name: "Initiate", images: {} }]));
    await act(() => vi.advanceTimersByTimeAsync(RECOVERY_DELAYS_MS[0]));
    expect(connectionStore.current().matchData.state).toBe("reachable");
    expect(rankListVersion()).toBeGreaterThan(failedVersion);
    resetRankList();
  });
});
