// The hero choice widgets of the party finder: the grid where a player
// picks heroes with priorities, the small row that shows a choice on cards,
// and the three preview boxes of the control panel.
import { useHeroes, useHeroesById, type Hero } from "../../services/catalog";
import type { HeroChoice } from "../../services/types/lfg";
import { cycleHero, heroMinimap, pickableHeroes, sortChoices } from "./lfgText";

const priorityClass = (priority: string | undefined) => (priority ? `priority-${priority.toLowerCase()}` : "priority-none");

export function PriorityLegend() {
  return (
    <span className="hero-legend">
      <span className="hero-legend__item priority-standard">Standard</span>
      <span className="hero-legend__item priority-priority">Priority</span>
      <span className="hero-legend__item priority-highest">Highest</span>
    </span>
  );
}

function HeroPicture({ hero, lazy = false }: { hero: Hero | undefined; lazy?: boolean }) {
  const image = heroMinimap(hero);
  if (image) return <img className="lfg-hero-picture" src={image} alt="" loading={lazy ? "lazy" : undefined} />;
  // Without a picture the hero's initials keep the tile readable.
  const initials = (hero?.name ?? "?")
    .split(/\s+/)
    .map((word) => word[0])
    .join("")
    .slice(0, 2);
  return (
    <span className="lfg-hero-picture lfg-hero-picture--initials" aria-hidden="true">
      {initials}
    </span>
  );
}

interface HeroPriorityGridProps {
  selected: HeroChoice[];
  onChange: (next: HeroChoice[]) => void;
  minimum?: number;
  compact?: boolean;
  hideHeader?: boolean;
}

export function HeroPriorityGrid({ selected, onChange, minimum = 3, compact = false, hideHeader = false }: HeroPriorityGridProps) {
  const heroes = useHeroes();
  if (heroes === null) return <div className="hero-grid__loading">Loading heroes...</div>;
  const count = selected.length;
  return (
    <div className={compact ? "hero-grid is-compact" : "hero-grid"}>
      {!hideHeader && (
        <div className="hero-grid__header">
          <span className="hero-grid__count">
            {count} {count === 1 ? "hero" : "heroes"} selected
            {count < minimum && ` (min ${minimum})`}
          </span>
          <PriorityLegend />
        </div>
      )}
      <div className="hero-grid__tiles">
        {pickableHeroes(heroes).map((hero) => {
          const choice = selected.find((entry) => entry.heroId === hero.id);
          const title = choice ? `${hero.name} (${choice.priority})` : (hero.name as string);
          return (
            <button
              key={hero.id}
              type="button"
              className={`hero-tile ${priorityClass(choice?.priority)}`}
              title={title}
              aria-label={title}
              aria-pressed={Boolean(choice)}
              onClick={() => onChange(cycleHero(selected, hero.id as number))}
            >
              <HeroPicture hero={hero} lazy />
            </button>
          );
        })}
      </div>
    </div>
  );
}

export function SelectedHeroesDisplay({ heroes, max = 3 }: { heroes: HeroChoice[]; max?: number }) {
  const list = useHeroes();
  const byId = useHeroesById();
  if (list === null || heroes.length === 0) return null;
  const shown = sortChoices(heroes, byId).slice(0, max);
  const excess = heroes.length - max;
  return (
    <span className="selected-heroes">
      {shown.map((choice) => {
        const hero = byId[choice.heroId];
        if (!hero) return null;
        return (
          <span
            key={choice.heroId}
            className={`selected-heroes__hero ${priorityClass(choice.priority)}`}
            title={`${hero.name} (${choice.priority})`}
          >
            <HeroPicture hero={hero} />
          </span>
        );
      })}
      {excess > 0 && (
        <span className="selected-heroes__more" title={`+${excess} more heroes`}>
          +{excess}
        </span>
      )}
    </span>
  );
}

// Three boxes of the chosen heroes, strongest first; any press opens the picker.
export function PreviewHeroBoxes({ heroes, onOpen, disabled = false }: {
  heroes: HeroChoice[];
  onOpen: () => void;
  disabled?: boolean;
}) {
  const byId = useHeroesById();
  const known = sortChoices(
    heroes.filter((choice) => byId[choice.heroId]),
    byId,
  );
  const boxes = [0, 1, 2].map((index) => known[index] ?? null);
  return (
    <div className="preview-heroes">
      {boxes.map((choice, index) => {
        const hero = choice ? byId[choice.heroId] : undefined;
        const title = choice && hero ? `${hero.name} (${choice.priority}) - Click to edit` : "Click to select heroes";
        return (
          <button
            key={index}
            type="button"
            className={`preview-heroes__box ${priorityClass(choice?.priority)}`}
            title={title}
            aria-label={title}
            disabled={disabled}
            onClick={onOpen}
          >
            {hero && <HeroPicture hero={hero} />}
          </button>
        );
      })}
      {known.length > 3 && (
        <button type="button" className="preview-heroes__more" disabled={disabled} onClick={onOpen} title="Click to edit">
          +{known.length - 3}
        </button>
      )}
    </div>
  );
}

