// The effect whose late answers are dropped: an answer after the component
// left or after the effect ran again changes nothing, and the end of a
// subscription that answers late is called at once.
import { act, cleanup, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, expect, it } from "vitest";

import { useStandingEffect } from "../src/services/useStandingEffect";

afterEach(cleanup);

interface Held<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
}
function held<T>(): Held<T> {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function Reader({ asks, id }: { asks: Map<string, Held<string>>; id: string }) {
  const [shown, setShown] = useState("asking");
  useStandingEffect(
    (run) => {
      const ask = held<string>();
      asks.set(id, ask);
      ask.promise.then(run.keep(setShown));
    },
    [asks, id],
  );
  return <p>{shown}</p>;
}

it("takes the answer of the standing run only", async () => {
  const asks = new Map<string, Held<string>>();
  const view = render(<Reader asks={asks} id="a" />);
  view.rerender(<Reader asks={asks} id="b" />);
  await act(async () => asks.get("b")!.resolve("answer b"));
  await act(async () => asks.get("a")!.resolve("answer a"));
  expect(screen.getByText("answer b")).toBeTruthy();

  view.rerender(<Reader asks={asks} id="c" />);
  view.unmount();
  await act(async () => asks.get("c")!.resolve("answer c"));
  expect(screen.queryByText("answer c")).toBeNull();
});

function Subscriber({ subscribe, log }: { subscribe: () => Promise<() => void>; log: string[] }) {
  useStandingEffect(
    (run) => {
      run.ending(subscribe());
      return () => log.push("own cleanup");
    },
    [subscribe, log],
  );
  return null;
}

it("ends a subscription with the run, or at once when it answers after the run", async () => {
  const log: string[] = [];
  const early = held<() => void>();
  const first = render(<Subscriber subscribe={() => early.promise} log={log} />);
  await act(async () => early.resolve(() => log.push("early ended")));
  expect(log).toEqual([]);
  first.unmount();
  expect(log).toEqual(["early ended", "own cleanup"]);

  log.length = 0;
  const late = held<() => void>();
  const second = render(<Subscriber subscribe={() => late.promise} log={log} />);
  second.unmount();
  expect(log).toEqual(["own cleanup"]);
  await act(async () => late.resolve(() => log.push("late ended")));
  expect(log).toEqual(["own cleanup", "late ended"]);
});
