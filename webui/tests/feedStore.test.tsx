// The one store every process-wide store and page model keeps its value
// in: who hears of a change, when its program event is attached, and what
// a push that comes too late does.
import { act, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { FeedStore, useFeed } from "../src/services/stores/feedStore";
import { fakeShellForEachTest, flush } from "./fakeShell";

const shell = fakeShellForEachTest();

// A feed of the capture errors heard, fed by `capture_error`.
function errorFeed(): FeedStore<string[]> {
  const feed = new FeedStore<string[]>([]);
  return feed.fedBy("capture_error", (text) => feed.update((heard) => [...heard, text]));
}

describe("a feed fed by a program event", () => {
  it("attaches the event with its first reader, keeps one subscription, and detaches it with its last", async () => {
    const feed = errorFeed();
    expect(shell.listenerCount("capture_error")).toBe(0);
    const viewer = feed.subscribe(() => {});
    const holder = feed.hold();
    const second = feed.subscribe(() => {});
    await flush();
    expect(shell.listenerCount("capture_error")).toBe(1);
    expect(feed.readerCount).toBe(3);
    viewer();
    viewer();
    holder();
    expect(shell.listenerCount("capture_error")).toBe(1);
    second();
    expect(feed.readerCount).toBe(0);
    expect(shell.listenerCount("capture_error")).toBe(0);
    // A reader coming back attaches it anew.
    const again = feed.hold();
    await flush();
    shell.emit("capture_error", "encoder busy");
    expect(feed.getSnapshot()).toEqual(["encoder busy"]);
    again();
  });

  it("settles `attached` once the subscription is made, and rejects with the shell's refusal", async () => {
    const feed = errorFeed();
    let open!: () => void;
    shell.listenGate = new Promise((resolve) => (open = resolve));
    const leave = feed.hold();
    let made = false;
    const attached = feed.attached().then(() => (made = true));
    await flush();
    expect(made).toBe(false);
    open();
    await attached;
    expect(shell.listenerCount("capture_error")).toBe(1);
    leave();

    shell.listen = () => Promise.reject("Command shell:event|listen not allowed by ACL");
    const refused = feed.hold();
    await expect(feed.attached()).rejects.toBe("Command shell:event|listen not allowed by ACL");
    refused();
    // A feed no event feeds is attached from the start.
    await expect(new FeedStore(0).attached()).resolves.toBeUndefined();
  });

  it("takes nothing from a push that comes after its last reader left", async () => {
    // The shell hands out its callbacks, as a push already on its way
    // reaches a callback the page has just removed.
    const callbacks: Array<(payload: unknown) => void> = [];
    const listen = shell.listen.bind(shell);
    shell.listen = (event, callback) => {
      callbacks.push(callback);
      return listen(event, callback);
    };
    const feed = errorFeed();
    const listener = vi.fn();
    const leave = feed.subscribe(listener);
    await flush();
    shell.emit("capture_error", "first");
    leave();
    callbacks[0]("late");
    shell.emit("capture_error", "later");
    expect(feed.getSnapshot()).toEqual(["first"]);
    expect(listener).toHaveBeenCalledTimes(1);

    // Nor from one whose subscription was still being made when the reader left.
    let open!: () => void;
    shell.listenGate = new Promise((resolve) => (open = resolve));
    feed.hold()();
    open();
    await flush();
    expect(shell.listenerCount("capture_error")).toBe(0);
    callbacks[1]("late again");
    expect(feed.getSnapshot()).toEqual(["first"]);
  });
});

describe("a feed's value", () => {
  it("tells its listeners only of a real change", () => {
    const feed = new FeedStore({ page: 1, filter: "all", view: { cards: 3 } });
    const listener = vi.fn();
    feed.subscribe(listener);
    const first = feed.getSnapshot();
    // [what is done, whether it changes the value]
    const steps: Array<[() => boolean, boolean]> = [
      [() => feed.set(first), false],
      [() => feed.patch({ page: 1, filter: "all" }), false],
      [() => feed.patch({}), false],
      [() => feed.patch(null), false],
      [() => feed.update((value) => value), false],
      [() => feed.patch({ page: 2 }), true],
      [() => feed.patch({ page: 2, filter: "all" }), false],
      // A member that is another object is a change, however alike.
      [() => feed.patch({ view: { cards: 3 } }), true],
      [() => feed.set({ ...feed.getSnapshot() }), true],
    ];
    steps.forEach(([step, changes], index) => {
      const before = feed.getSnapshot();
      expect([index, step()]).toEqual([index, changes]);
      expect([index, feed.getSnapshot() !== before]).toEqual([index, changes]);
    });
    expect(listener).toHaveBeenCalledTimes(steps.filter(([, changes]) => changes).length);
    expect(feed.getSnapshot()).toEqual({ page: 2, filter: "all", view: { cards: 3 } });
  });

  it("compares with its own sameness when given one", () => {
    const feed = new FeedStore([1, 2], { same: (a, b) => a.join() === b.join() });
    const listener = vi.fn();
    feed.subscribe(listener);
    expect(feed.set([1, 2])).toBe(false);
    expect(feed.set([1, 2, 3])).toBe(true);
    expect(listener).toHaveBeenCalledOnce();
  });

  it("hands a failing listener to `listenerFailed` and still tells the others; without it the setter sees the throw", () => {
    const failures: unknown[] = [];
    const guarded = new FeedStore(0, { listenerFailed: (error) => failures.push(error) });
    const after = vi.fn();
    guarded.subscribe(() => {
      throw new Error("badge gone");
    });
    guarded.subscribe(after);
    guarded.set(1);
    expect(failures).toEqual([new Error("badge gone")]);
    expect(after).toHaveBeenCalledOnce();

    const plain = new FeedStore(0);
    plain.subscribe(() => {
      throw new Error("render failed");
    });
    expect(() => plain.set(1)).toThrow("render failed");
    expect(plain.getSnapshot()).toBe(1);
  });
});

describe("useFeed", () => {
  function Count({ feed, renders }: { feed: FeedStore<{ count: number; other: string }>; renders: { n: number } }) {
    renders.n += 1;
    return <span data-testid="count">{useFeed(feed, (value) => value.count)}</span>;
  }
  function Whole({ feed }: { feed: FeedStore<string[]> }) {
    return <span data-testid="whole">{useFeed(feed).join(",")}</span>;
  }

  it("shows the value and re-renders a narrow reader only when its part changes", () => {
    const feed = new FeedStore({ count: 1, other: "a" });
    const renders = { n: 0 };
    render(<Count feed={feed} renders={renders} />);
    expect(screen.getByTestId("count").textContent).toBe("1");
    const rendered = renders.n;
    act(() => void feed.patch({ other: "b" }));
    expect(renders.n).toBe(rendered);
    act(() => void feed.patch({ count: 2 }));
    expect(screen.getByTestId("count").textContent).toBe("2");
    expect(renders.n).toBe(rendered + 1);
  });

  it("is a reader: a mounted view keeps the event attached and shows its pushes", async () => {
    const feed = errorFeed();
    const view = render(<Whole feed={feed} />);
    await act(flush);
    expect(shell.listenerCount("capture_error")).toBe(1);
    act(() => shell.emit("capture_error", "disk full"));
    expect(screen.getByTestId("whole").textContent).toBe("disk full");
    view.unmount();
    expect(shell.listenerCount("capture_error")).toBe(0);
  });
});
