// The build column: hero header with the ability rail, the twelve item
// slots, the shop bonuses of the three categories and the modifiers on the
// player (and those the player applied to others).
import type { Hero, Item } from "../../services/catalog";
import { SOULS_ICON_PATH } from "../../services/gameAssets";
import type { LivePlayer } from "../../services/types";
import {
  isPickup,
  isSystemModifier,
  kSouls,
  modifierClassName,
  pickupGroups,
  pickupTitle,
  providedShown,
  providedText,
  readable,
  shopRow,
  soulsText,
  type AbilityStat,
  type LiveModifier,
  type Provided,
  type Surface,
} from "./derive";
import { abilityImage, assetIcon, itemImage, smallItemImage } from "./images";
import { STAT_DEFS } from "./stats";
import { modifiersOf } from "./useBuildLab";

const SLOT_COUNT = 12;
const SHOP = [
  { category: "weapon", label: "Weapon", stat: "Weapon Dmg", icon: "icons/keystat_courage.png", unit: "%" },
  { category: "vitality", label: "Vitality", stat: "Base Health", icon: "icons/keystat_fortitude.png", unit: "%" },
  { category: "spirit", label: "Spirit", stat: "Spirit Power", icon: "icons/keystat_spirit.png", unit: "" },
] as const;
const RELATION_COLOURS: Record<string, string> = {
  self: "var(--ominous-green)",
  ally: "var(--positive-medium)",
  enemy: "var(--warningRed)",
  npc: "var(--star-color)",
  system: "var(--border-color)",
};

const Souls = () => {
  const url = assetIcon(SOULS_ICON_PATH.replace("/assets-api-res/", ""));
  return url ? <img className="bl-souls" src={url} alt="" /> : null;
};

function HeroHeader({ hero, player, boons }: { hero: Hero; player: LivePlayer; boons: number }) {
  const images = hero.images ?? {};
  const picture = images.icon_hero_card || images.minimap_image_webp || images.minimap_image || null;
  return (
    <div className="bl-hero">
      {picture ? <img className="bl-hero__image" src={picture} alt="" /> : null}
      <div>
        <div className="bl-hero__name">{hero.name ?? `Hero ${String(player.hero_id)}`}</div>
        <div className="bl-hero__line">
          Lvl {typeof player.level === "number" ? player.level : "—"} · {boons} Boons · <Souls /> {soulsText(player.net_worth)}
        </div>
      </div>
    </div>
  );
}

const highestTier = (a: AbilityStat) => (a.t3Earned ? 3 : a.t2Earned ? 2 : a.t1Earned ? 1 : 0);

function AbilityRail({
  abilities,
  entries,
  selected,
  onSelect,
}: {
  abilities: AbilityStat[];
  entries: Record<string, Item>;
  selected: number | null;
  onSelect: (slot: number) => void;
}) {
  if (!abilities.length) return <p className="dc-hint">No abilities resolved (still loading?).</p>;
  return (
    <div className="bl-rail" role="toolbar" aria-label="Abilities">
      {abilities.map((ability) => {
        const tier = highestTier(ability);
        const name = ability.name ?? ability.class_name;
        const classes = ["bl-ability"];
        if (selected === ability.slot) classes.push("is-selected");
        if (ability.active) classes.push("is-active");
        if (ability.level === 0) classes.push("is-unlearned");
        return (
          <button
            key={`${ability.slot}-${ability.class_name}`}
            type="button"
            className={classes.join(" ")}
            title={name}
            aria-label={name}
            aria-pressed={selected === ability.slot}
            onClick={() => onSelect(ability.slot)}
          >
            <img className="bl-ability__frame" src={assetIcon("icons/ability_frame_standard.svg")} alt="" />
            {tier > 0 ? <img className="bl-ability__ring" src={assetIcon(`icons/ability_frame_passive_${tier}.svg`)} alt="" /> : null}
            <img className="bl-ability__image" src={abilityImage(entries[ability.class_name])} alt="" />
          </button>
        );
      })}
    </div>
  );
}

function ItemGrid({
  items,
  active,
  selected,
  onSelect,
}: {
  items: Item[];
  active: Set<number>;
  selected: number;
  onSelect: (index: number) => void;
}) {
  return (
    <div className="bl-items" aria-label="Items">
      {Array.from({ length: SLOT_COUNT }, (_, index) => {
        const item = items[index];
        if (!item) {
          return <button key={index} type="button" className="bl-item is-empty" disabled title="empty" aria-label="empty" />;
        }
        const name = item.name ?? item.class_name ?? "";
        return (
          <button
            key={index}
            type="button"
            className={`bl-item bl-item--${String(item.item_slot_type ?? "none")}${selected === index ? " is-selected" : ""}`}
            title={name}
            aria-label={name}
            onClick={() => onSelect(index)}
          >
            <img src={itemImage(item)} alt="" data-class-name={item.class_name} />
            {active.has(index) ? <span className="bl-item__active">⚡</span> : null}
          </button>
        );
      })}
    </div>
  );
}

const two = (n: number) => String(Math.round(n * 100) / 100);

function ShopBonuses({ hero, items }: { hero: Hero; items: Item[] }) {
  return (
    <div className="bl-shop">
      {SHOP.map((category) => {
        const row = shopRow(hero, items, category.category);
        return (
          <div key={category.category} className={`bl-shop__row bl-shop__row--${category.category}`} data-category={category.category}>
            <div className="bl-shop__line">
              {assetIcon(category.icon) ? <img src={assetIcon(category.icon)} alt="" title={category.label} className="bl-shop__icon" /> : null}
              <span className="bl-shop__stat">
                {category.stat} +{two(row.current)}
                {category.unit}
              </span>
              <span className="bl-shop__invested">
                Invested <Souls /> {kSouls(row.spent)}
              </span>
              <span className="bl-shop__efficiency">
                Efficiency{" "}
                {row.spent > 0 ? (
                  <>
                    {two(row.efficiency)}
                    {category.unit} per <Souls /> 100
                  </>
                ) : (
                  "—"
                )}
              </span>
              <span className="bl-shop__next">
                {row.next ? (
                  <>
                    Next bonus +{two(row.next.bonus)}
                    {category.unit} @ <Souls /> {kSouls(row.next.threshold)}
                  </>
                ) : (
                  <span className="dc-accent">Maxed</span>
                )}
              </span>
            </div>
            <div className="bl-shop__bar">
              <div className="bl-shop__fill" style={{ width: `${row.fill}%` }} />
            </div>
          </div>
        );
      })}
    </div>
  );
}

function ProvidedList({ provided }: { provided: Provided[] | undefined }) {
  return (
    <div className="bl-provided">
      {providedShown(provided).map((p, index) => (
        <div key={index} className={p.conditional && !p.active ? "is-dim" : undefined}>
          {providedText(p)}
        </div>
      ))}
    </div>
  );
}

function ModifierCard({
  modifier,
  entries,
  byToken,
}: {
  modifier: LiveModifier;
  entries: Record<string, Item>;
  byToken: (m: LiveModifier) => { name?: string; provided?: Provided[] } | undefined;
}) {
  const item = modifier.source ? entries[modifier.source] : undefined;
  const resolved = byToken(modifier);
  const name = resolved?.name || item?.name || (modifier.source ? readable(modifier.source) : "") || modifierClassName(modifier.name ?? "");
  return (
    <div className="bl-mod" style={{ borderLeftColor: RELATION_COLOURS[modifier.relation ?? "system"] ?? RELATION_COLOURS.system }}>
      <div className="bl-mod__head">
        <img className="bl-mod__image" src={smallItemImage(item)} alt="" />
        <span title={modifier.name}>{name}</span>
        {Number(modifier.stacks) > 0 ? <span className="bl-badge bl-badge--stacks">×{modifier.stacks}</span> : null}
        {typeof modifier.remaining === "number" ? <span className="bl-badge bl-badge--time">{Math.round(modifier.remaining)}s</span> : null}
      </div>
      <ProvidedList provided={resolved?.provided} />
    </div>
  );
}

export function ModifierList({ player, players, surface, entries }: { player: LivePlayer; players: LivePlayer[]; surface: Surface; entries: Record<string, Item> }) {
  const modifiers = modifiersOf(player).filter((m) => !isSystemModifier(m));
  const statues = surface.statues.filter((s) => Number(s.value) !== 0);
  const groups = surface.statues.length ? [] : pickupGroups(modifiers);
  const buildSources = new Set(surface.buildMods.map((b) => b.source));
  const byToken = (m: LiveModifier) => surface.resolved[String(m.source_token ?? "")];
  const providesValue = (m: LiveModifier) => providedShown(byToken(m)?.provided).length > 0;
  const regular = modifiers.filter((m) => !isPickup(m) && !buildSources.has(m.source ?? "") && providesValue(m));
  const applied =
    typeof player.slot === "number"
      ? players
          .filter((other) => other !== player)
          .flatMap((other) => modifiersOf(other))
          .filter((m) => m.caster_slot === player.slot && !isSystemModifier(m) && providesValue(m))
      : [];
  const count = (statues.length ? 1 : 0) + groups.length + surface.buildMods.length + regular.length;
  return (
    <div className="bl-mods">
      <div className="bl-mods__title">modifiers</div>
      <div className="dc-section">on you ({count})</div>
      {count === 0 ? <div className="dc-muted">none</div> : null}
      <div className="bl-mods__grid">
        {statues.length ? (
          <div className="bl-mod">
            <div className="bl-mod__head">Golden Statues</div>
            {statues.map((s) => (
              <div key={s.statKey}>
                +{Math.round(s.value * 100) / 100}
                {STAT_DEFS[s.statKey]?.unit ?? ""} {STAT_DEFS[s.statKey]?.label ?? s.statKey.replace(/^E/, "")}
              </div>
            ))}
          </div>
        ) : null}
        {groups.map((g) => (
          <div key={`${g.stat}|${g.percent}`} className="bl-mod bl-mod--pickup">
            <div className="bl-mod__head">
              {pickupTitle(g.stat)}{" "}
              <span className="bl-badge bl-badge--pickup">
                +{g.total}
                {g.percent ? "%" : ""}
              </span>
            </div>
            {g.values.map((v) => (
              <div key={v.value}>
                +{v.value}
                {g.percent ? "%" : ""} {g.stat} ×{v.count}
              </div>
            ))}
          </div>
        ))}
        {surface.buildMods.map((b, index) => {
          const item = entries[b.source];
          return (
            <div key={`${b.source}-${index}`} className="bl-mod bl-mod--build">
              <div className="bl-mod__head">
                <img className="bl-mod__image" src={smallItemImage(item)} alt="" />
                <span title={b.source}>{b.name}</span>
              </div>
              <ProvidedList provided={b.provided} />
            </div>
          );
        })}
        {regular.map((m, index) => (
          <ModifierCard key={`${String(m.id)}-${index}`} modifier={m} entries={entries} byToken={byToken} />
        ))}
      </div>
      {applied.length ? (
        <>
          <div className="dc-section">applied by you ({applied.length})</div>
          <div className="bl-mods__grid">
            {applied.map((m, index) => (
              <ModifierCard key={`a-${String(m.id)}-${index}`} modifier={m} entries={entries} byToken={byToken} />
            ))}
          </div>
        </>
      ) : null}
    </div>
  );
}

export { AbilityRail, HeroHeader, ItemGrid, ShopBonuses };
