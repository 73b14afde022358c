// A stand-in for the shell's injected bridge: records every call, answers
// from a table, and delivers events to the handlers the page registered.
import { cleanup } from "@testing-library/react";
import { afterEach, beforeEach } from "vitest";

import type { ShellBridge } from "../src/services/bridge";
import type { CommandArgs, CommandName } from "../src/services/generated/commandMap";
import type { ReplyOf } from "../src/services/generated/wrappers";

export interface Call {
  cmd: string;
  args: Record<string, unknown> | undefined;
}

// A fake answer has the shape of the command's reply, so a reply whose
// record changes in the program stops the tests that fake the old shape.
// A function answers from the arguments the page sent.
type Answer<N extends CommandName> = ReplyOf<N> | ((args: CommandArgs[N]) => ReplyOf<N> | Promise<ReplyOf<N>>);

// The shell's own operations ("shell:window|inner_size") are no commands of
// the program's table, and their answers carry no declared type.
type ShellOperation = `shell:${string}|${string}`;

type Changes = Record<string, Record<string, unknown>>;

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

// The program's preferences update: each named member takes its value
// whole over the stored document, which starts afresh when it is no object.
export function storedAfterUpdate(stored: unknown, changes: Changes): Record<string, unknown> {
  const document: Record<string, unknown> = isObject(stored) ? structuredClone(stored) : {};
  for (const [name, members] of Object.entries(changes)) {
    const section = isObject(document[name]) ? (document[name] as Record<string, unknown>) : {};
    for (const [key, value] of Object.entries(members)) section[key] = structuredClone(value);
    document[name] = section;
  }
  return document;
}

export class FakeShell implements ShellBridge {
  readonly platform = "linux";
  calls: Call[] = [];
  // The stored "preferences" while `keepPreferences` holds them: read by
  // app_setting_get and changed by app_preferences_update as the program
  // does. A failure set with `fail` still wins.
  preferences: unknown = undefined;
  private answers = new Map<string, { ok: boolean; value: unknown }>();
  private handlers = new Map<string, Set<(payload: unknown) => void>>();
  // Lets a test hold back the listen answer to see late subscriptions.
  listenGate: Promise<void> = Promise.resolve();

  answer<N extends CommandName>(cmd: N, value: Answer<N>): this;
  answer(cmd: ShellOperation, value: unknown): this;
  answer(cmd: string, value: unknown): this {
    this.answers.set(cmd, { ok: true, value });
    return this;
  }

  // A reply the program would not send as it is declared (a member missing,
  // a wrong kind), for the tests of how a page copes with one. Everything
  // else answers through `answer`, whose type follows the program's.
  answerMalformed(cmd: CommandName, value: unknown): this {
    this.answers.set(cmd, { ok: true, value });
    return this;
  }

  // Forgets the answers and the calls; the listeners stay (a process-wide
  // store that registered once keeps hearing this shell).
  reset(): this {
    this.calls = [];
    this.answers.clear();
    this.preferences = undefined;
    return this;
  }

  fail(cmd: CommandName | ShellOperation, error: string): this {
    this.answers.set(cmd, { ok: false, value: error });
    return this;
  }

  keepPreferences(initial: unknown = null): this {
    this.preferences = structuredClone(initial);
    return this;
  }

  // The changes of every app_preferences_update sent so far.
  preferenceChanges(): Changes[] {
    return this.calls.filter((c) => c.cmd === "app_preferences_update").map((c) => c.args?.changes as Changes);
  }

  private preferencesAnswer(cmd: string, args?: Record<string, unknown>): { value: unknown } | null {
    if (this.preferences === undefined || this.answers.get(cmd)?.ok === false) return null;
    if (cmd === "app_setting_get" && args?.key === "preferences") return { value: structuredClone(this.preferences) };
    if (cmd === "app_preferences_update") {
      this.preferences = storedAfterUpdate(this.preferences, args?.changes as Changes);
      return { value: structuredClone(this.preferences) };
    }
    return null;
  }

  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args });
    const kept = this.preferencesAnswer(cmd, args);
    if (kept) return Promise.resolve(kept.value);
    const entry = this.answers.get(cmd);
    if (!entry) return Promise.resolve(null);
    const value = typeof entry.value === "function" ? (entry.value as (a: unknown) => unknown)(args) : entry.value;
    return entry.ok ? Promise.resolve(value) : Promise.reject(value);
  }

  async listen(event: string, callback: (payload: unknown) => void): Promise<() => void> {
    await this.listenGate;
    let set = this.handlers.get(event);
    if (!set) {
      set = new Set();
      this.handlers.set(event, set);
    }
    set.add(callback);
    return () => set!.delete(callback);
  }

  emit(event: string, payload: unknown): void {
    for (const handler of Array.from(this.handlers.get(event) ?? [])) handler(payload);
  }

  listenerCount(event: string): number {
    return this.handlers.get(event)?.size ?? 0;
  }
}

export function installFakeShell(): FakeShell {
  const shell = new FakeShell();
  Object.defineProperty(window, "__QM__", { value: shell, configurable: true, writable: true });
  return shell;
}

export function removeFakeShell(): void {
  Object.defineProperty(window, "__QM__", { value: undefined, configurable: true, writable: true });
}

export interface ForEachTest {
  // Steps of the file's own tear-down that must wait until React has
  // unmounted what the test drew (real timers back, spies restored, stores
  // emptied): a separate afterEach registered after this one would run first.
  tearDown?: () => void;
}

// A fresh shell for every test of the file (or describe block) that calls
// this: installed before each test, and after it React's tree unmounted,
// then the file's `tearDown`, then the shell removed. The value returned
// stands for the running test's shell, so tests use it as the shell itself,
// assignments and all; the last test's shell stays behind it until the next
// test starts, as a variable set in beforeEach would.
export function fakeShellForEachTest({ tearDown }: ForEachTest = {}): FakeShell {
  let current: FakeShell | undefined;
  beforeEach(() => {
    current = installFakeShell();
  });
  afterEach(() => {
    cleanup();
    tearDown?.();
    removeFakeShell();
  });
  const shell = (): FakeShell => {
    if (!current) throw new Error("the fake shell is installed only once a test starts");
    return current;
  };
  return new Proxy({} as FakeShell, {
    get: (_, key) => Reflect.get(shell(), key),
    set: (_, key, value) => Reflect.set(shell(), key, value),
    has: (_, key) => Reflect.has(shell(), key),
    defineProperty: (_, key, descriptor) => Reflect.defineProperty(shell(), key, descriptor),
    deleteProperty: (_, key) => Reflect.deleteProperty(shell(), key),
  });
}

export const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
