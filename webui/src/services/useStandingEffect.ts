// An effect whose asynchronous answers count only while it stands: from the
// run that asked until the component leaves or the effect runs again. What
// comes later is dropped here, so no component keeps a flag of its own
// against a late reply.
//
//   useStandingEffect((run) => {
//     readThing(id).then(run.keep(setThing), ignore);
//     run.ending(onThingChanged(reload));
//   }, [id]);
//
// The dependency list is checked by the lint as useEffect's is.
import { useEffect, type DependencyList } from "react";

export interface EffectRun {
  // `take`, called only while this run stands; a later call does nothing.
  keep<A extends unknown[]>(take: (...args: A) => void): (...args: A) => void;
  // Whether this run still stands, for work that awaits more than once.
  stands(): boolean;
  // The end of something the run started that answers with its own end (a
  // subscription): called when the run ends, or at once when the answer
  // comes after that.
  ending(end: Promise<() => void>): void;
}

export function useStandingEffect(effect: (run: EffectRun) => void | (() => void), deps: DependencyList): void {
  useEffect(
    () => {
      let stands = true;
      const ends: (() => void)[] = [];
      const run: EffectRun = {
        keep:
          (take) =>
          (...args) => {
            if (stands) take(...args);
          },
        stands: () => stands,
        ending: (end) => {
          end.then(
            (stop) => {
              if (stands) ends.push(stop);
              else stop();
            },
            () => {},
          );
        },
      };
      const cleanup = effect(run);
      return () => {
        stands = false;
        for (const stop of ends) stop();
        cleanup?.();
      };
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the caller's own list, which the lint checks at the call
    deps,
  );
}
