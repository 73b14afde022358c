// A component's read of one command: asked when it mounts and again when
// its arguments change, the answer of a departed or superseded ask dropped
// (useStandingEffect). Typed by the program's tables: the arguments a
// command reads and the reply it declares.
import { useCallback, useState } from "react";

import { invoke } from "./bridge";
import { useStandingEffect } from "./useStandingEffect";
import type { CommandArgs, CommandName } from "./generated/commandMap";
import type { ReplyOf } from "./generated/wrappers";

export type CommandRead<N extends CommandName> =
  | { readonly state: "asking" }
  | { readonly state: "answered"; readonly value: ReplyOf<N> }
  | { readonly state: "failed"; readonly error: unknown };

export interface CommandReader<N extends CommandName> {
  readonly read: CommandRead<N>;
  // Asks again; the answer replaces the shown one when it comes.
  readonly again: () => void;
}

const ASKING = { state: "asking" } as const;

// `args` null asks nothing (the component has nothing to ask yet). The
// arguments are compared by their JSON text, so a fresh object of the same
// values on each render does not ask again.
export function useCommand<N extends CommandName>(name: N, args: CommandArgs[N] | null): CommandReader<N> {
  const key = args === null ? null : JSON.stringify(args);
  const [read, setRead] = useState<CommandRead<N>>(ASKING);
  const [round, setRound] = useState(0);
  useStandingEffect(
    (run) => {
      if (key === null) return;
      invoke<ReplyOf<N>>(name, JSON.parse(key) as Record<string, unknown>).then(
        run.keep((value: ReplyOf<N>) => setRead({ state: "answered", value })),
        run.keep((error: unknown) => setRead({ state: "failed", error })),
      );
    },
    [name, key, round],
  );
  const again = useCallback(() => setRound((n) => n + 1), []);
  return { read, again };
}

// The answer, or `fallback` while asking and after a failure.
export const answeredOr = <N extends CommandName, F>(read: CommandRead<N>, fallback: F): ReplyOf<N> | F =>
  read.state === "answered" ? read.value : fallback;
