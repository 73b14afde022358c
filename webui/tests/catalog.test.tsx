import { act, render } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { AppProvider, GAME_DATA_ERROR, useGameDataStatus, useHeroes, useHeroesById, useItemsByClassName } from "../src/services/catalog";
import { connectionStore, REACHED } from "../src/services/connection";
import { fakeShellForEachTest, flush } from "./fakeShell";

const ITEMS = [{ id: 1, name: "Boots", class_name: "upgrade_boots" }, { id: 2, name: "Cloak", class_name: "upgrade_cloak" }];
const HEROES = [{ id: 7, name: "Warden", class_name: "hero_warden", images: {} }, { name: "No id" }];

let errors: ReturnType<typeof vi.spyOn>;
let replies: Record<string, unknown>;
const shell = fakeShellForEachTest({
  tearDown: () => {
    connectionStore.reset();
    errors.mockRestore();
  },
});
beforeEach(() => {
  errors = vi.spyOn(console, "error").mockImplementation(() => {});
  replies = { "/info/items-full": ITEMS, "/info/heroes-full": HEROES };
  shell.answer("quillmarsh_get", (args: Record<string, unknown> | undefined) => JSON.stringify(replies[String(args?.path)] ?? null));
});

let seen: { heroes: unknown; byId: Record<number, unknown>; byClass: Record<string, unknown>; status: unknown };
function Probe() {
  seen = { heroes: useHeroes(), byId: useHeroesById(), byClass: useItemsByClassName(), status: useGameDataStatus() };
  return null;
}

const settle = async () => {
  for (let i = 0; i < 5; i += 1) await act(flush);
};
const mount = async (stored: unknown) => {
  shell.answer("app_setting_get", (args: Record<string, unknown> | undefined) => (args?.key === "catalog" ? stored : null));
  const view = render(<AppProvider><Probe /></AppProvider>);
  await settle();
  return view;
};
const fetches = () => shell.calls.filter((c) => c.cmd === "quillmarsh_get").map((c) => c.args?.path);
const stores = () => shell.calls.filter((c) => c.cmd === "app_setting_set").map((c) => c.args);
const statusEvent = async (payload: unknown) => {
  act(() => shell.emit("status", payload));
  await settle();
};

describe("game data catalogue", () => {
  it("a stored catalogue with empty lists is used without a request", async () => {
    await mount({ build_id: null, items: [], heroes: [] });
    expect(fetches()).toEqual([]);
    expect(seen.heroes).toEqual([]);
    expect(seen.status).toEqual({ isLoading: false, error: null });
    expect(shell.calls.map((c) => c.cmd)).toContain("get_status");
  });

  it("nothing stored: one fetch, stored without a build id, then the build lab reloads", async () => {
    await mount(null);
    expect(fetches().sort()).toEqual(["/info/heroes-full", "/info/items-full"]);
    expect(stores()).toEqual([{ key: "catalog", value: { items: ITEMS, heroes: HEROES } }]);
    const order = shell.calls.map((c) => c.cmd);
    expect(order.indexOf("buildlab_reload_catalog")).toBeGreaterThan(order.indexOf("app_setting_set"));
    expect(seen.byId).toEqual({ 7: HEROES[0] });
    expect(seen.heroes).toEqual(HEROES);
    expect(Object.keys(seen.byClass)).toEqual(["upgrade_boots", "upgrade_cloak"]);
  });

  it("the same build id asks nothing; a new one fetches once and is stored as text", async () => {
    await mount({ build_id: "100", items: ITEMS, heroes: HEROES });
    await statusEvent({ attached: true, build_id: "100" });
    await statusEvent({ attached: false, build_id: null });
    await statusEvent({ attached: false });
    expect(fetches()).toEqual([]);
    await statusEvent({ attached: true, build_id: 123 });
    expect(fetches().sort()).toEqual(["/info/heroes-full", "/info/items-full"]);
    expect(stores()).toEqual([{ key: "catalog", value: { build_id: "123", items: ITEMS, heroes: HEROES } }]);
    await statusEvent({ attached: true, build_id: "123" });
    expect(fetches()).toHaveLength(2);
  });

  it.each([
    ["an object", { items: ITEMS }],
    ["a text", "[]"],
    ["null", null],
  ])("a reply that is %s counts as missing: first load shows the error and stores nothing", async (_, reply) => {
    replies["/info/items-full"] = reply;
    await mount(undefined);
    expect(seen.heroes).toEqual([]);
    expect(seen.status).toEqual({ isLoading: false, error: GAME_DATA_ERROR });
    expect(stores()).toEqual([]);
    expect(errors).toHaveBeenCalledWith("Data loading error in AppProvider: one or more requests failed");
  });

  it("lists that could not be loaded at the start are fetched once more when the backend answers again", async () => {
    shell.fail("quillmarsh_get", "error sending request: Connection refused");
    await mount(undefined);
    expect(seen.status).toEqual({ isLoading: false, error: GAME_DATA_ERROR });
    expect(fetches()).toHaveLength(2);
    shell.answer("quillmarsh_get", (args: Record<string, unknown> | undefined) => JSON.stringify(replies[String(args?.path)] ?? null));
    await act(async () => connectionStore.report("backend", REACHED));
    await settle();
    expect(fetches()).toHaveLength(4);
    expect(seen.status).toEqual({ isLoading: false, error: null });
    expect(seen.heroes).toEqual(HEROES);
    // Loaded: the next return asks nothing.
    connectionStore.report("backend", { kind: "unreachable", error: null });
    await act(async () => connectionStore.report("backend", REACHED));
    await settle();
    expect(fetches()).toHaveLength(4);
  });

  it("a stored catalogue whose lists are not lists is fetched again", async () => {
    await mount({ build_id: "1", items: { a: 1 }, heroes: [] });
    expect(fetches()).toHaveLength(2);
  });

  it("a failed refresh keeps the old lists and stores nothing", async () => {
    await mount({ build_id: "1", items: ITEMS, heroes: HEROES });
    replies["/info/heroes-full"] = { error: "rate limited" };
    await statusEvent({ attached: true, build_id: "2" });
    expect(fetches()).toHaveLength(2);
    expect(seen.heroes).toEqual(HEROES);
    expect(seen.status).toEqual({ isLoading: false, error: null });
    expect(stores()).toEqual([]);
  });

  it("asks a backend that fails for a minute less and less often, then once when it answers", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    try {
      await mount({ build_id: "100", items: ITEMS, heroes: HEROES });
      shell.fail("quillmarsh_get", "HTTP 503: down");
      // A status every second for a minute: tries at 0, 5, 15 and 35 s.
      for (let second = 0; second < 60; second += 1) {
        await statusEvent({ attached: true, build_id: "200" });
        vi.advanceTimersByTime(1000);
      }
      expect(fetches()).toHaveLength(4 * 2);
      shell.answer("quillmarsh_get", (args: Record<string, unknown> | undefined) => JSON.stringify(replies[String(args?.path)] ?? null));
      for (let second = 60; second < 120; second += 1) {
        await statusEvent({ attached: true, build_id: "200" });
        vi.advanceTimersByTime(1000);
      }
      // The next try at 75 s gets the lists; the build is then the current one.
      expect(fetches()).toHaveLength(5 * 2);
      expect(stores()).toEqual([{ key: "catalog", value: { build_id: "200", items: ITEMS, heroes: HEROES } }]);
      // A new build starts afresh, without a wait.
      await statusEvent({ attached: true, build_id: "300" });
      expect(fetches()).toHaveLength(6 * 2);
    } finally {
      vi.useRealTimers();
    }
  });

  it("never starts a second fetch for a build while the first is under way", async () => {
    await mount({ build_id: "100", items: ITEMS, heroes: HEROES });
    let answer: () => void = () => {};
    const held = new Promise<void>((resolve) => (answer = resolve));
    shell.answer("quillmarsh_get", async (args: Record<string, unknown> | undefined) => {
      await held;
      return JSON.stringify(replies[String(args?.path)] ?? null);
    });
    for (let i = 0; i < 10; i += 1) await statusEvent({ attached: true, build_id: "200" });
    expect(fetches()).toHaveLength(2);
    answer();
    await settle();
    await statusEvent({ attached: true, build_id: "200" });
    expect(fetches()).toHaveLength(2);
    expect(seen.status).toEqual({ isLoading: false, error: null });
  });

  it("names from outside are bounded where they enter, fetched or stored", async () => {
    const zeroWidth = "Warden" + "\u200b".repeat(100_000);
    const huge = "Seven".repeat(200_000);
    const expected = [{ id: 7, name: "Warden" }, { id: 8, name: "Seven".repeat(13).slice(0, 63) + "…" }];
    const outside = [{ id: 7, name: zeroWidth, class_name: "hero_warden" }, { id: 8, name: huge, class_name: "hero_seven" }];
    replies["/info/heroes-full"] = outside;
    replies["/info/items-full"] = [{ id: 1, name: huge, class_name: "upgrade_huge" }];
    const fetched = await mount(null);
    expect(seen.heroes).toMatchObject(expected);
    const stored = stores()[0]?.value as { heroes: unknown[]; items: Array<{ name: string }> };
    expect(stored.heroes).toMatchObject(expected);
    expect(stored.items[0].name).toHaveLength(64);
    fetched.unmount();

    await mount({ build_id: "1", items: [], heroes: outside });
    expect(seen.heroes).toMatchObject(expected);
  });

  it("the status subscription ends with the provider", async () => {
    const view = await mount({ items: [], heroes: [] });
    expect(shell.listenerCount("status")).toBe(1);
    view.unmount();
    expect(shell.listenerCount("status")).toBe(0);
  });
});
