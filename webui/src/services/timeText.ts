// How long ago a time in milliseconds was, as the match cards of several
// pages say it.
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const HOUR_MS = 3600000;
const two = (n: number) => String(n).padStart(2, "0");

// Within a day (rounded to whole hours) "N hours ago", else
// "Mar 7/25 09:05 PM"; no time is "Unknown time".
export function hoursAgoText(at: number | null | undefined, now = Date.now()): string {
  if (at === null || at === undefined || !Number.isFinite(at)) return "Unknown time";
  const hours = Math.round((now - at) / HOUR_MS);
  if (hours < 24) {
    const shown = Math.max(1, hours);
    return `${shown} ${shown === 1 ? "hour" : "hours"} ago`;
  }
  const date = new Date(at);
  const hour12 = date.getHours() % 12 === 0 ? 12 : date.getHours() % 12;
  const meridiem = date.getHours() < 12 ? "AM" : "PM";
  return `${MONTHS[date.getMonth()]} ${date.getDate()}/${two(date.getFullYear() % 100)} ${two(hour12)}:${two(date.getMinutes())} ${meridiem}`;
}
