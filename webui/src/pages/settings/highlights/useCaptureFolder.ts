// The Highlights tab's reads of the capture engine, once per opening: its
// status, the capture folder and the free space of the disk that holds it.
// The folder changes at once (no Save): the picker's answer or the default
// folder goes to the engine, and the disk is asked again for what it
// answers.
import { useCallback, useEffect, useRef, useState } from "react";

import { captureDir, captureDiskSpace, capturePickDir, captureSetDir, captureStatus } from "../../../services/commands";
import { errorText } from "../../../services/notices/errorText";
import type { CaptureStatus, DiskSpace } from "../../../services/types";

const isDiskSpace = (reply: unknown): reply is DiskSpace =>
  !!reply &&
  typeof reply === "object" &&
  typeof (reply as DiskSpace).available_bytes === "number" &&
  typeof (reply as DiskSpace).total_bytes === "number";

export interface CaptureFolder {
  status: CaptureStatus | null;
  folder: string;
  disk: DiskSpace | null;
  // The engine refused the folder the user chose; its reason.
  refusal: string | null;
  change: () => Promise<void>;
  resetToDefault: () => Promise<void>;
}

export function useCaptureFolder(): CaptureFolder {
  const [status, setStatus] = useState<CaptureStatus | null>(null);
  const [folder, setFolder] = useState("");
  const [disk, setDisk] = useState<DiskSpace | null>(null);
  const [refusal, setRefusal] = useState<string | null>(null);
  const alive = useRef(true);

  const askDisk = useCallback(async (path: string) => {
    try {
      const reply = await captureDiskSpace(path);
      if (alive.current) setDisk(isDiskSpace(reply) ? reply : null);
    } catch (failure) {
      console.error("[HighlightSettings] disk space failed:", failure);
    }
  }, []);

  const show = useCallback(
    (path: unknown) => {
      if (!alive.current || typeof path !== "string") return;
      setFolder(path);
      if (path !== "") void askDisk(path);
    },
    [askDisk],
  );

  useEffect(() => {
    alive.current = true;
    captureStatus().then(
      (reply) => alive.current && setStatus(reply ?? null),
      (failure) => console.error("[HighlightSettings] capture status failed:", failure),
    );
    captureDir().then(show, (failure) => console.error("[HighlightSettings] capture folder failed:", failure));
    return () => {
      alive.current = false;
    };
  }, [show]);

  const store = useCallback(
    async (path: string) => {
      try {
        const stored = await captureSetDir(path);
        if (!alive.current) return;
        setRefusal(null);
        show(stored);
      } catch (failure) {
        console.error("[HighlightSettings] capture folder not stored:", failure);
        if (alive.current) setRefusal(errorText(failure));
      }
    },
    [show],
  );

  const change = useCallback(async () => {
    let picked: string | null = null;
    try {
      picked = await capturePickDir();
    } catch (failure) {
      console.error("[HighlightSettings] folder picker failed:", failure);
      return;
    }
    if (typeof picked === "string" && picked !== "") await store(picked);
  }, [store]);

  const resetToDefault = useCallback(() => store(""), [store]);

  return { status, folder, disk, refusal, change, resetToDefault };
}
