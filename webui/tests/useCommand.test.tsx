// The command read of a component: its answer or failure shown, and a reply
// that comes after the arguments changed (or the component left) dropped.
import { act, render, screen } from "@testing-library/react";
import { expect, it } from "vitest";

import { useCommand } from "../src/services/useCommand";
import { fakeShellForEachTest, flush } from "./fakeShell";

const shell = fakeShellForEachTest();

function Level({ level }: { level: string | null }) {
  const { read, again } = useCommand("log_level_set", level === null ? null : { level });
  const text = read.state === "answered" ? read.value : read.state === "failed" ? `failed: ${String(read.error)}` : "asking";
  return (
    <button type="button" onClick={again}>
      {text}
    </button>
  );
}

it("shows the answer, the failure, and asks again on demand", async () => {
  shell.answer("log_level_set", (args) => `level ${args.level}`);
  render(<Level level="debug" />);
  expect(screen.getByRole("button").textContent).toBe("asking");
  await act(flush);
  expect(screen.getByRole("button").textContent).toBe("level debug");
  shell.fail("log_level_set", "unknown level");
  await act(async () => screen.getByRole("button").click());
  await act(flush);
  expect(screen.getByRole("button").textContent).toBe("failed: unknown level");
  expect(shell.calls.map((c) => c.args)).toEqual([{ level: "debug" }, { level: "debug" }]);
});

it("asks nothing without arguments and drops the reply of superseded arguments", async () => {
  const held: Array<(text: string) => void> = [];
  shell.answer("log_level_set", () => new Promise<string>((resolve) => held.push(resolve)));
  const view = render(<Level level={null} />);
  await act(flush);
  expect(shell.calls).toEqual([]);
  view.rerender(<Level level="debug" />);
  view.rerender(<Level level="trace" />);
  await act(flush);
  expect(held).toHaveLength(2);
  await act(async () => held[1]("trace set"));
  await act(async () => held[0]("debug set"));
  expect(screen.getByRole("button").textContent).toBe("trace set");
});
