// Reads a component asks for again and again (a Retry, a change made
// elsewhere, a new selection): only the newest one's answer counts, and
// none once the component has left. `begin` starts a read and gives the
// check its answers must pass; `present` says whether the component is
// still there, for other work that awaits.
//
//   const reads = useNewestRead();
//   const reload = async () => {
//     const newest = reads.begin();
//     const answer = await readThing();
//     if (newest()) setThing(answer);
//   };
import { useEffect, useMemo, useRef } from "react";

export interface NewestRead {
  begin(): () => boolean;
  present(): boolean;
}

export function useNewestRead(): NewestRead {
  const reads = useRef({ newest: 0, present: true });
  useEffect(() => {
    const state = reads.current;
    state.present = true;
    return () => {
      state.present = false;
      state.newest += 1;
    };
  }, []);
  return useMemo(
    () => ({
      begin: () => {
        const state = reads.current;
        const mine = ++state.newest;
        return () => state.present && state.newest === mine;
      },
      present: () => reads.current.present,
    }),
    [],
  );
}
