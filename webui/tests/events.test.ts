import { describe, expect, it, vi } from "vitest";

import { platform, subscribe, subscribeWhileMounted } from "../src/services/bridge";
import { EVENT_NAMES, onEvent, SharedSubscription } from "../src/services/events";
import { fakeShellForEachTest, flush } from "./fakeShell";

const shell = fakeShellForEachTest();

describe("event subscriptions", () => {
  it("hand each subscriber the payload alone until it unsubscribes", async () => {
    const first = vi.fn();
    const second = vi.fn();
    const stopFirst = await subscribe("match_status", first);
    await onEvent("match_status", second);
    shell.emit("match_status", { matchId: "7", status: "available" });
    shell.emit("live", { other: true });
    expect(first).toHaveBeenCalledExactlyOnceWith({ matchId: "7", status: "available" });
    expect(second).toHaveBeenCalledTimes(1);
    stopFirst();
    shell.emit("match_status", 2);
    expect(first).toHaveBeenCalledTimes(1);
    expect(second).toHaveBeenLastCalledWith(2);
  });

  it("remove a subscription at once when its owner left before it arrived", async () => {
    let open!: () => void;
    shell.listenGate = new Promise((resolve) => (open = resolve));
    const handler = vi.fn();
    const cleanup = subscribeWhileMounted("clip_saved", handler);
    cleanup();
    open();
    await flush();
    expect(shell.listenerCount("clip_saved")).toBe(0);
    shell.emit("clip_saved", {});
    expect(handler).not.toHaveBeenCalled();
  });

  it("keep working for a mounted owner and stop on cleanup", async () => {
    const handler = vi.fn();
    const cleanup = subscribeWhileMounted("quests", handler);
    await flush();
    shell.emit("quests", { n: 1 });
    cleanup();
    shell.emit("quests", { n: 2 });
    expect(handler).toHaveBeenCalledExactlyOnceWith({ n: 1 });
    expect(shell.listenerCount("quests")).toBe(0);
  });

  it("ignore a subscription the shell refuses", async () => {
    shell.listen = () => Promise.reject("Command shell:event|listen not allowed by ACL");
    const cleanup = subscribeWhileMounted("live", () => {});
    await flush();
    expect(cleanup).not.toThrow();
  });

  it("share one subscription among the readers of a store", async () => {
    const handler = vi.fn();
    const first = vi.fn();
    const last = vi.fn();
    const shared = new SharedSubscription("friends", handler, first, last);
    const a = shared.acquire();
    const b = shared.acquire();
    await flush();
    expect(shell.listenerCount("friends")).toBe(1);
    expect(first).toHaveBeenCalledTimes(1);
    shell.emit("friends", "x");
    expect(handler).toHaveBeenCalledTimes(1);
    a();
    a();
    expect(shared.readerCount).toBe(1);
    expect(last).not.toHaveBeenCalled();
    b();
    expect(last).toHaveBeenCalledTimes(1);
    expect(shell.listenerCount("friends")).toBe(0);
  });

  // The twenty-six of the program's outline and the vitals sample.
  it("cover the twenty-seven events the program sends", () => {
    expect(new Set(EVENT_NAMES).size).toBe(27);
  });

  it("take the platform from the program, not the user agent", () => {
    expect(platform()).toBe("linux");
  });
});
