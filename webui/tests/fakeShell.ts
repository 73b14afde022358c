// A stand-in for the shell's injected bridge: records every call, answers
// from a table, and delivers events to the handlers the page registered.
import type { ShellBridge } from "../src/services/bridge";

export interface Call {
  cmd: string;
  args: Record<string, unknown> | undefined;
}

type Answer = unknown | ((args: Record<string, unknown> | undefined) => unknown);

export class FakeShell implements ShellBridge {
  readonly platform = "linux";
  calls: Call[] = [];
  private answers = new Map<string, { ok: boolean; value: Answer }>();
  private handlers = new Map<string, Set<(payload: unknown) => void>>();
  // Lets a test hold back the listen answer to see late subscriptions.
  listenGate: Promise<void> = Promise.resolve();

  answer(cmd: string, value: Answer): this {
    this.answers.set(cmd, { ok: true, value });
    return this;
  }

  // Forgets the answers and the calls; the listeners stay (a process-wide
  // store that registered once keeps hearing this shell).
  reset(): this {
    this.calls = [];
    this.answers.clear();
    return this;
  }

  fail(cmd: string, error: string): this {
    this.answers.set(cmd, { ok: false, value: error });
    return this;
  }

  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args });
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

export const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
