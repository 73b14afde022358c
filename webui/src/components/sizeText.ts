// File and disk sizes as every page shows them, in decimal units: from
// 1 GB (10^9 bytes) up in gigabytes (two decimals unless the caller wants
// fewer), below that in megabytes (10^6 bytes): whole from 10 MB, with one
// decimal below, and two below 1 MB, so that a clip of a quarter megabyte
// reads as one.
//
//   sizeText(250_000)         "0.25 MB"
//   sizeText(1.61e9, 1)       "1.6 GB"
//   knownSizeText(undefined)  "—"
export function sizeText(bytes: number, gigabyteDecimals = 2): string {
  if (bytes >= 999.5e6) return `${(bytes / 1e9).toFixed(gigabyteDecimals)} GB`;
  const megabytes = bytes / 1e6;
  if (megabytes >= 9.95) return `${Math.round(megabytes)} MB`;
  if (megabytes <= 0) return "0 MB";
  if (megabytes >= 1) return `${Number(megabytes.toFixed(1))} MB`;
  return `${Number(Math.max(0.01, megabytes).toFixed(2))} MB`;
}

// A size that may be missing: anything but a positive number reads "—".
export function knownSizeText(bytes: unknown, gigabyteDecimals = 2): string {
  return typeof bytes === "number" && Number.isFinite(bytes) && bytes > 0 ? sizeText(bytes, gigabyteDecimals) : "—";
}

// The used storage beside its quota: gigabytes with one decimal once a
// gigabyte is used, megabytes before.
export const usedText = (bytes: number) => (bytes >= 999.5e6 ? (bytes / 1e9).toFixed(1) : sizeText(bytes));
