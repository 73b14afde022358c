// The editor's two ways of writing a time: the player's, with tenths
// ("1:05.3"), and the timeline's whole seconds ("1:05").

const seconds = (value: unknown): number =>
  typeof value === "number" && Number.isFinite(value) && value > 0 ? value : 0;

export function editorTime(value: unknown): string {
  const t = seconds(value);
  const whole = Math.floor(t);
  const tenths = Math.floor((t - whole) * 10);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}.${tenths}`;
}

export function minutesSeconds(value: unknown): string {
  const whole = Math.floor(seconds(value));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

export const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? "" : "s"}`;
