// The footer's update control: one button that follows the updater's
// status and starts a check or the install. While the game runs an install
// asks once more first, and that question lapses after 6 seconds.
import { useEffect, useState } from "react";

import { updateCheck, updateInstall, updateStatusGet, type SentUpdateStatus, type UpdateStatus } from "../../services/commands";
import { onEventWhileMounted } from "../../services/events";
import { useLiveAttached, type LiveFeed } from "../../services/live";
import { useStandingEffect } from "../../services/useStandingEffect";

export const CONFIRM_INSTALL_MS = 6000;

export interface UpdateButtonView {
  label: string;
  enabled: boolean;
  tooltip?: string;
}

export function updateButtonView(status: UpdateStatus, confirming: boolean): UpdateButtonView {
  switch (status.state) {
    case "checking":
      return { label: "Checking…", enabled: false };
    case "available":
      return { label: `Download v${status.version ?? ""}`, enabled: true };
    case "downloading": {
      const total = status.total ?? 0;
      if (!(total > 0)) return { label: "Downloading…", enabled: false };
      const percent = Math.floor(((status.downloaded ?? 0) / total) * 100);
      return { label: `Downloading… ${percent}%`, enabled: false };
    }
    case "ready":
      if (confirming)
        return {
          label: "Deadlock is running. Install anyway?",
          enabled: true,
          tooltip: "Updating now stops recording and closes the app. Close the game first, or click again to install.",
        };
      return { label: `Install v${status.version ?? ""}`, enabled: true };
    case "installing":
      return { label: "Installing…", enabled: false };
    case "upToDate":
      return { label: "Up to date (check again)", enabled: true };
    case "error":
      return { label: "Update check failed (retry)", enabled: true, tooltip: status.error ?? undefined };
    default:
      return { label: "Check for updates", enabled: true };
  }
}

const ignore = () => {};

export function UpdateButton({ feed }: { feed?: LiveFeed }) {
  const [status, setStatus] = useState<UpdateStatus>({ state: "idle" });
  const [confirming, setConfirming] = useState(false);
  const attached = useLiveAttached(feed);

  useStandingEffect((run) => {
    const take = run.keep((next: SentUpdateStatus | null) => {
      if (next && typeof next === "object") setStatus(next as UpdateStatus);
    });
    const unlisten = onEventWhileMounted("update_status", take);
    updateStatusGet().then(take, ignore);
    return unlisten;
  }, []);

  // The question belongs to one state of one game session.
  useEffect(() => setConfirming(false), [attached, status.state]);
  useEffect(() => {
    if (!confirming) return;
    const timer = setTimeout(() => setConfirming(false), CONFIRM_INSTALL_MS);
    return () => clearTimeout(timer);
  }, [confirming]);

  const view = updateButtonView(status, confirming);
  const click = () => {
    if (status.state === "ready") {
      if (attached && !confirming) {
        setConfirming(true);
        return;
      }
      updateInstall(attached).catch(ignore);
      return;
    }
    updateCheck().catch(ignore);
  };

  return (
    <button
      type="button"
      className="settings-footer__link update-button"
      data-state={status.state}
      disabled={!view.enabled}
      title={view.tooltip}
      onClick={click}
    >
      {view.label}
    </button>
  );
}
