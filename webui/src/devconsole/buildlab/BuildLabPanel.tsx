// The "Build Lab+" tab: what the build-lab engine computes from the local
// player's live loadout, beside what the game itself reports.
import { useEffect, useLayoutEffect, useRef, useState } from "react";

import { useItemsByClassName, type Item } from "../../services/catalog";
import type { LiveFeed } from "../../services/live";
import { countRender } from "../renderCount";
import { AbilityTooltip } from "./tooltip/AbilityTooltip";
import type { AbilityEntry } from "./tooltip/tooltipModel";
import { AbilityRail, HeroHeader, ItemGrid, ModifierList, ShopBonuses } from "./BuildColumn";
import { validationCells, type AbilityStat, type Ground, type Surface } from "./derive";
import { StatPanels } from "./StatPanels";
import { useBuildLab } from "./useBuildLab";
import "./buildlab.css";

export function panelState(data: { attached: boolean; inMatch: boolean; player: { hero_id?: unknown } | null; hero: unknown }): string | null {
  if (!data.attached) return "Not attached to Deadlock.";
  if (!data.player) return `No local player in the live snapshot${data.inMatch ? "" : " (not in a match)"}.`;
  if (!data.hero) return `Hero ${String(data.player.hero_id)} not in the catalog (still loading?).`;
  return null;
}

// The tooltip at its natural size, shrunk to fit its column, never below
// 0.4 and never enlarged.
export function fitScale(column: { width: number; height: number }, tooltip: { width: number; height: number }): number {
  if (tooltip.width <= 0 || tooltip.height <= 0) return 1;
  const scale = Math.min(column.width / tooltip.width, column.height / tooltip.height);
  return Math.min(1, Math.max(0.4, scale));
}

function FittedTooltip(props: { entry: AbilityEntry; ability: AbilityStat }) {
  const column = useRef<HTMLDivElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const [scale, setScale] = useState(1);

  useLayoutEffect(() => {
    const col = column.current;
    const tip = box.current;
    if (!col || !tip) return;
    const measure = () => {
      // offset sizes ignore the transform, so they are the natural size.
      const next = fitScale({ width: col.clientWidth, height: col.clientHeight }, { width: tip.offsetWidth, height: tip.offsetHeight });
      setScale((old) => (Math.abs(next - old) > 0.005 ? next : old));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(col);
    observer.observe(tip);
    return () => observer.disconnect();
  }, []);

  const { ability, entry } = props;
  return (
    <div className="bl-tip-column" ref={column}>
      <div className="bl-tip-fit" ref={box} style={{ transform: `scale(${scale})` }} data-scale={scale}>
        <AbilityTooltip
          entry={entry}
          display={ability.display}
          t1Earned={ability.t1Earned}
          t2Earned={ability.t2Earned}
          t3Earned={ability.t3Earned}
        />
      </div>
    </div>
  );
}

function AbilityColumn({ surface, selected, entries }: { surface: Surface; selected: number | null; entries: Record<string, Item> }) {
  const abilities = surface.abilityStats;
  if (!abilities.length) return <p className="dc-hint">No abilities resolved (still loading?).</p>;
  const ability = abilities.find((a) => a.slot === selected) ?? abilities[0];
  const entry = entries[ability.class_name] as AbilityEntry | undefined;
  if (!entry) return <p className="dc-hint">Ability {ability.class_name} not in catalog.</p>;
  return <FittedTooltip entry={entry} ability={ability} />;
}

const cellValue = (n: number | undefined) => (n === undefined ? "—" : String(n));

function ValidationStrip({ surface, ground }: { surface: Surface; ground: Ground }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="bl-validation">
      <button type="button" className="bl-validation__toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
        validation — computed vs in-game (read) {open ? "▾" : "▸"}
      </button>
      {open ? (
        <div className="bl-validation__cells">
          {validationCells(surface, ground).map((cell) => (
            <div key={cell.label} className={`bl-validation__cell${cell.match ? " is-match" : " is-off"}`} data-label={cell.label}>
              <span className="dc-muted">{cell.label}</span> <b>{cellValue(cell.computed)}</b> / <b>{cellValue(cell.read)}</b>{" "}
              {cell.match ? "✓" : "≠"}
            </div>
          ))}
        </div>
      ) : null}
    </div>
  );
}

// `feed` lets a test drive the live snapshot; the console passes nothing.
export function BuildLabPanel({ feed }: { feed?: LiveFeed } = {}) {
  countRender("buildlab-panel");
  const data = useBuildLab(undefined, feed);
  const entries = useItemsByClassName() as Record<string, Item>;
  const [ability, setAbility] = useState<number | null>(null);
  const [itemIndex, setItemIndex] = useState(0);
  const abilities = data.surface.abilityStats;

  useEffect(() => {
    if (ability === null && abilities.length) setAbility(abilities[0].slot);
  }, [ability, abilities]);
  useEffect(() => {
    if (data.items.length && itemIndex >= data.items.length) setItemIndex(0);
  }, [data.items.length, itemIndex]);

  const state = panelState(data);
  if (state || !data.player || !data.hero) {
    return (
      <div className="bl-panel-root">
        <p className="dc-hint bl-state">{state}</p>
      </div>
    );
  }
  return (
    <div className="bl-panel-root">
      <div className="bl-columns">
        <div className="bl-column bl-column--build">
          <div className="bl-top">
            <HeroHeader hero={data.hero} player={data.player} boons={data.boons} />
            <AbilityRail abilities={abilities} entries={entries} selected={ability} onSelect={setAbility} />
          </div>
          <ItemGrid items={data.items} active={data.activeSlots} selected={itemIndex} onSelect={setItemIndex} />
          <ShopBonuses hero={data.hero} items={data.items} />
          <div className="bl-mods-scroll">
            <ModifierList player={data.player} players={data.players} surface={data.surface} entries={entries} />
          </div>
        </div>
        <div className="bl-column bl-column--ability">
          <AbilityColumn surface={data.surface} selected={ability} entries={entries} />
        </div>
        <div className="bl-column bl-column--stats">
          <StatPanels hero={data.hero} surface={data.surface} />
        </div>
      </div>
      {data.ground ? <ValidationStrip surface={data.surface} ground={data.ground} /> : null}
    </div>
  );
}
