// The export dialog's facts line: who is in the reel, how many clips, how
// long it runs, and from which match (or how many).
import type { Hero } from "../../../../services/catalog";
import { heroName } from "../../card/cardText";
import type { ReelClip } from "../../useEditorState";
import { minutesSeconds, plural } from "../time";

export function factsLine(reel: readonly ReelClip[], heroesById: Readonly<Record<number, Hero>>, totalSecs: number | null): string {
  const names: string[] = [];
  for (const clip of reel) {
    const name = typeof clip.heroId === "number" ? heroName(heroesById[clip.heroId]) : null;
    if (name && !names.includes(name)) names.push(name);
  }
  const parts: string[] = [];
  if (names.length > 0) parts.push(names.join(", "));
  parts.push(plural(reel.length, "clip"));
  if (totalSecs !== null && Number.isFinite(totalSecs)) parts.push(minutesSeconds(totalSecs));
  const matches = new Set(reel.map((clip) => clip.matchId).filter((id) => id !== null && id !== undefined && id !== ""));
  if (matches.size === 1 && reel.every((clip) => matches.has(clip.matchId))) parts.push(String([...matches][0]));
  else if (matches.size > 1) parts.push(`${matches.size} matches`);
  return parts.join(" · ");
}
