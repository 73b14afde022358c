// A disk's size as the storage line shows it: the sizes every page uses,
// gigabytes with one decimal; "—" when the disk said nothing.
import { knownSizeText } from "../../../components/sizeText";

export const storageSizeText = (bytes: unknown): string => knownSizeText(bytes, 1);

// The share of the disk in use, 0 to 1; null when the sizes say nothing.
export function usedShare(available: number, total: number): number | null {
  if (!(total > 0) || !(available >= 0)) return null;
  return Math.min(1, Math.max(0, (total - available) / total));
}
