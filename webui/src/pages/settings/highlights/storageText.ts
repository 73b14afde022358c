// A byte count as the storage line shows it, in 1024-based units, "GB"
// from one GiB up with one decimal, "MB" below it as a whole number.
const MIB = 1024 ** 2;
const GIB = 1024 ** 3;

export function storageSizeText(bytes: unknown): string {
  if (typeof bytes !== "number" || !Number.isFinite(bytes) || bytes <= 0) return "—";
  if (bytes >= GIB) return `${(bytes / GIB).toFixed(1)} GB`;
  return `${Math.round(bytes / MIB)} MB`;
}

// The share of the disk in use, 0 to 1; null when the sizes say nothing.
export function usedShare(available: number, total: number): number | null {
  if (!(total > 0) || !(available >= 0)) return null;
  return Math.min(1, Math.max(0, (total - available) / total));
}
