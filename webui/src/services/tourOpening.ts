// The first-run tour opens for a user who has not finished it, and again
// whenever the support settings ask for it. Preferences that could not be
// read open nothing: the tour's end would store its flag over a user we
// could not see.
import { useCallback, useState } from "react";

import { UserPreferences, type PreferenceStore } from "./prefs";
import { useStandingEffect } from "./useStandingEffect";

export const SHOW_TOUR_EVENT = "quillmarsh-show-ftue";

export function useTourOpening(store: PreferenceStore = UserPreferences): { open: boolean; close: () => void } {
  const [open, setOpen] = useState(false);
  useStandingEffect(
    (run) => {
      store.isTourDue().then(
        run.keep((due: boolean) => {
          if (due) setOpen(true);
        }),
        () => {},
      );
      const show = () => setOpen(true);
      window.addEventListener(SHOW_TOUR_EVENT, show);
      return () => window.removeEventListener(SHOW_TOUR_EVENT, show);
    },
    [store],
  );
  const close = useCallback(() => {
    setOpen(false);
    void store.markFtueCompleted();
  }, [store]);
  return { open, close };
}
