// Asks the friends worker for one more scan: while it is still looking for
// the friends list (the game may have laid it since its last sweep), once
// it has given up for want of one, or when the last friends command was
// refused. The mark stays on for 2.5 s after the command returned, while
// the scan runs.
import { RefreshCw } from "lucide-react";
import { useEffect, useRef, useState } from "react";

import { friendsStore, useFriends, type FriendsStore } from "./friendsStore";

export const RESCAN_MARK_MS = 2500;

export function FriendsRescanButton({ store = friendsStore }: { store?: FriendsStore }) {
  const { parked, failed, received, attached } = useFriends(store);
  // No list published yet: the worker is still looking.
  const looking = !received || !attached;
  const [running, setRunning] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);

  const rescan = async () => {
    setRunning(true);
    await store.refresh();
    timer.current = setTimeout(() => setRunning(false), RESCAN_MARK_MS);
  };

  const title = parked
    ? "No friends list found. Scan once more"
    : failed
      ? "The friends list could not be read. Try again"
      : looking
        ? "Looking for your friends list. Scan now"
        : "Friends scan runs automatically";
  return (
    <button
      type="button"
      className={`styled-button friends-rescan${running ? " is-running" : ""}`}
      disabled={!(parked || failed || looking) || running}
      title={title}
      onClick={() => void rescan()}
    >
      <RefreshCw className={running ? "qm-spin" : undefined} aria-hidden="true" />
      <span>Re-scan friends</span>
    </button>
  );
}
