// The header of one group in the grouped layout: its heroes, the match (or
// "Other clips"), the mode, the newest clip's date, the count and size,
// and in manage mode a box that ticks the whole group.
import { useEffect, useRef } from "react";

import type { Hero } from "../../../services/catalog";
import { relativeDate } from "../card/cardText";
import { modeLabel } from "../../../services/notices";
import type { ClipGroup } from "./grouping";
import { sizeText } from "../../../components/sizeText";
import { bytesOf } from "./storage";

const MAX_ICONS = 4;

export const countText = (count: number) => `${count} clip${count === 1 ? "" : "s"}`;

export function GroupHeader({ group, heroesById, manageMode, ticks, onTickGroup }: {
  group: ClipGroup;
  heroesById: Readonly<Record<number, Hero>>;
  manageMode: boolean;
  ticks: ReadonlySet<number>;
  onTickGroup: (ids: number[], tick: boolean) => void;
}) {
  const ids = group.clips.map((clip) => clip.id as number);
  const tickedCount = ids.filter((id) => ticks.has(id)).length;
  const all = ids.length > 0 && tickedCount === ids.length;
  const box = useRef<HTMLInputElement | null>(null);
  useEffect(() => {
    if (box.current) box.current.indeterminate = tickedCount > 0 && !all;
  });

  const heroIds = [...new Set(group.clips.map((clip) => clip.heroId).filter((id): id is number => typeof id === "number"))];
  const heroes = heroIds.map((id) => heroesById[id]).filter((hero) => hero?.images?.icon_hero_card).slice(0, MAX_ICONS);
  const names = heroes
    .map((hero) => hero.name)
    .filter((name): name is string => typeof name === "string" && name !== "")
    .slice(0, 2);
  const newest = group.clips.reduce((max, clip) => Math.max(max, clip.timestamp || 0), 0);
  const bytes = bytesOf(group.clips);
  const mode = group.matchId !== null && group.clips[0] ? modeLabel(group.clips[0]) : null;

  return (
    <header className="clip-group__header">
      {manageMode && (
        <input
          ref={box}
          type="checkbox"
          className="clip-group__tick"
          checked={all}
          aria-label={all ? "Deselect this match's clips" : "Select this match's clips"}
          title={all ? "Deselect this match's clips" : "Select this match's clips"}
          onChange={() => onTickGroup(ids, !all)}
        />
      )}
      {heroes.length > 0 && (
        <span className="clip-group__heroes">
          {heroes.map((hero) => (
            <img key={hero.id} src={hero.images!.icon_hero_card!} alt={hero.name ?? ""} title={hero.name ?? undefined} />
          ))}
        </span>
      )}
      <span className="clip-group__titles">
        {names.length > 0 && <span className="clip-group__names">{names.join(" · ")}</span>}
        <span className="clip-group__title">{group.matchId !== null ? `Match ${group.matchId}` : "Other clips"}</span>
      </span>
      {mode && <span className="clip-group__mode">{mode}</span>}
      {newest > 0 && <span className="clip-group__date">{relativeDate(newest)}</span>}
      <span className="clip-group__count">
        {countText(group.clips.length)}
        {bytes > 0 && ` · ${sizeText(bytes)}`}
      </span>
    </header>
  );
}
