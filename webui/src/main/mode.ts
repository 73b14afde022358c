// Which frame to show: the developer console when the stored flag is
// exactly "1", else the spectator frame of the ingest build, else the
// companion frame.
import { appMode } from "../services/commands";

export const DEV_FLAG_KEY = "quillmarsh-dev-mode";
export const MODE_TIMEOUT_MS = 4000;

export type Frame = "devconsole" | "ingest" | "companion";

export function readDevFlag(storage: Pick<Storage, "getItem"> | null = safeLocalStorage()): boolean {
  try {
    return storage?.getItem(DEV_FLAG_KEY) === "1";
  } catch {
    return false;
  }
}

export function writeDevFlag(on: boolean, storage: Pick<Storage, "setItem"> | null = safeLocalStorage()): void {
  try {
    storage?.setItem(DEV_FLAG_KEY, on ? "1" : "0");
  } catch {
    // Without storage the face still swaps for this page's life.
  }
}

function safeLocalStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

function askOnce(): Promise<boolean> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("app_mode timeout")), MODE_TIMEOUT_MS);
    appMode().then(
      (mode) => {
        clearTimeout(timer);
        resolve(Boolean(mode?.ingest));
      },
      (error) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

// Two attempts, each raced against its own timer; a reply that loses its
// race is dropped. Two failures mean the normal build.
export async function askIngestMode(): Promise<boolean> {
  for (let attempt = 0; attempt < 2; attempt += 1) {
    try {
      return await askOnce();
    } catch {
      // The next attempt, or the normal build.
    }
  }
  return false;
}

export function frameFor(devFlag: boolean, ingest: boolean): Frame {
  if (devFlag) return "devconsole";
  return ingest ? "ingest" : "companion";
}
