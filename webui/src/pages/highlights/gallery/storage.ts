// The clip library's storage against its quota, in decimal gigabytes, over
// the whole library whatever the filters show.
import type { ClipItem } from "../../../services/notices";

export const BYTES_PER_GB = 1e9;

export interface StorageFigure {
  usedBytes: number;
  usedGb: number;
  quotaGb: number;
  // 0 when there is no quota.
  ratio: number;
}

export const bytesOf = (clips: readonly ClipItem[]) =>
  clips.reduce((sum, clip) => sum + (typeof clip.fileSizeBytes === "number" && clip.fileSizeBytes > 0 ? clip.fileSizeBytes : 0), 0);

export function storageFigure(library: readonly ClipItem[], quotaGb: number): StorageFigure {
  const usedBytes = bytesOf(library);
  const usedGb = usedBytes / BYTES_PER_GB;
  return { usedBytes, usedGb, quotaGb, ratio: quotaGb > 0 ? usedGb / quotaGb : 0 };
}

export type StorageLevel = "full" | "almost" | "fine";

export function storageLevel(ratio: number): StorageLevel {
  if (ratio >= 1) return "full";
  if (ratio >= 0.8) return "almost";
  return "fine";
}

export const STORAGE_TIPS: Readonly<Record<StorageLevel, string | undefined>> = {
  full: "Storage full. Oldest clips are being removed to make room.",
  almost: "Storage almost full. Oldest clips will be removed at the limit.",
  fine: undefined,
};
