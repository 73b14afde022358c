// How the verdict writes its numbers.
const grouped = new Intl.NumberFormat("en-GB", { maximumFractionDigits: 0 });

// 640 → "640", 2460 → "2.5k", 31000 → "31k".
export function compactNumber(value: number): string {
  const magnitude = Math.abs(value);
  if (magnitude < 1000) return String(Math.round(value));
  if (magnitude < 10000) return `${(value / 1000).toFixed(1)}k`;
  return `${Math.round(value / 1000)}k`;
}

// Grouped digits, no decimals: 31000 → "31,000".
export const plainNumber = (value: number): string => grouped.format(Math.round(value));

export const signedNumber = (value: number, decimals: number): string =>
  `${value > 0 ? "+" : ""}${value.toFixed(decimals)}`;

export function ordinalSuffix(place: number): string {
  const lastTwo = Math.abs(Math.trunc(place)) % 100;
  if (lastTwo >= 11 && lastTwo <= 13) return "th";
  return { 1: "st", 2: "nd", 3: "rd" }[lastTwo % 10] ?? "th";
}

export const ordinal = (place: number): string => `${place}${ordinalSuffix(place)}`;
