// One side of the scoreboard, in the full form (a backend match with MVP
// scores: placements, grades, damage, healing with its breakdown, the
// item build and the ability order) or the basic form (what is known).
import { useState, type ReactNode } from "react";

import { HoverTooltip } from "../../../components/HoverTooltip";
import { MvpGradeBadge } from "../../../components/MvpGradeBadge";
import { PlayerRankBadge } from "../../../components/PlayerRankBadge";
import { RankBadge } from "../../../components/RankBadge";
import { useHeroesById, useItemsByClassName, useItemsById, type Hero, type Item } from "../../../services/catalog";
import { openExternal } from "../../../services/commands";
import { SITE_ORIGIN } from "../../../services/hosts";
import { formatCompactNumber, type MatchCardData, type ScoreboardPlayer } from "../../../services/matches";
import { averageDisplayRank, useRankDisplay } from "../../../services/rankDisplay";
import { HeroPicture } from "../../../components/HeroPicture";
import { ItemSlots } from "../ItemSlots";
import { buildItems, shopItems } from "../items";
import {
  abilityUpgradeOrder,
  AMBER,
  basicAverageRank,
  byMvpDescending,
  columnValue,
  healingRows,
  isHighest,
  isLocalRow,
  placementClass,
  sectionTotals,
  soulsOf,
  type AbilityStep,
  type Column,
  type Totals,
} from "./scoreboardData";
import { TeamIdentity } from "../../../components/TeamIdentity";

const DIGITS = /^\d+$/;

// Only a digit id forms a link into the product site.
export function profileUrl(accountId: string | null): string | null {
  return accountId && DIGITS.test(accountId) && SITE_ORIGIN ? `${SITE_ORIGIN}/profile/${accountId}` : null;
}

const kda = (value: number | null) => (value === null ? "-" : String(value));

function TotalsRow({ totals }: { totals: Totals }) {
  const cells: Array<[string, string]> = [
    ["Souls", formatCompactNumber(totals.souls)],
    ["K / D / A", `${totals.kills} / ${totals.deaths} / ${totals.assists}`],
    ["Dmg", formatCompactNumber(totals.damage)],
    ["Obj", formatCompactNumber(totals.objective)],
    ["Heal", formatCompactNumber(totals.healing)],
  ];
  return (
    <span className="team-totals">
      {cells.map(([label, value]) => (
        <span key={label} className="team-totals__cell">
          <span className="team-totals__value">{value}</span>
          <span className="team-totals__label">{label}</span>
        </span>
      ))}
    </span>
  );
}

function Header({ team, average, outcome, totals }: { team: 2 | 3; average: number | null; outcome: string | null; totals: Totals }) {
  return (
    <header className="team-section__header">
      <span className="team-section__average" title="Average rank">
        <RankBadge rankNumber={average} height={3.6} showName={average !== null} />
      </span>
      <TeamIdentity team={team} />
      {outcome && <span className={`team-section__outcome team-section__outcome--${outcome.toLowerCase()}`}>{outcome}</span>}
      <TotalsRow totals={totals} />
    </header>
  );
}

function PlayerCell({ player, hero, asButton }: { player: ScoreboardPlayer; hero: Hero | undefined; asButton: boolean }) {
  const name = player.name || "Unknown";
  const heroName = typeof hero?.name === "string" ? hero.name : "Unknown";
  const url = asButton ? profileUrl(player.accountId) : null;
  return (
    <span className="scoreboard-player">
      <HeroPicture hero={hero} kind="minimap" className="scoreboard-player__hero" />
      <span className="scoreboard-player__text">
        {url ? (
          <button
            type="button"
            className="scoreboard-player__name is-link"
            title={`Open ${player.name || "player"}'s Quillmarsh profile`}
            onClick={(event) => {
              event.stopPropagation();
              openExternal(url).catch(() => {});
            }}
          >
            {name}
          </button>
        ) : (
          <span className="scoreboard-player__name">{name}</span>
        )}
        <span className="scoreboard-player__hero-name">{heroName}</span>
      </span>
    </span>
  );
}

function Figure({ player, column, highest }: { player: ScoreboardPlayer; column: Column; highest: boolean }) {
  return (
    <td className={`scoreboard__figure${highest ? " is-highest" : ""}`} data-column={column}>
      {formatCompactNumber(columnValue(player, column))}
    </td>
  );
}

function HealingCell({ player, highest }: { player: ScoreboardPlayer; highest: boolean }) {
  const total = player.lobbyStats.totalHealing;
  const text = formatCompactNumber(total);
  const tip =
    typeof total === "number" ? (
      <span className="healing-tooltip">
        <span className="healing-tooltip__title">{`Total healing ${formatCompactNumber(total)}`}</span>
        {healingRows(player).map(([label, value]) => (
          <span key={label} className="healing-tooltip__row">
            <span>{label}</span>
            <span>{formatCompactNumber(value)}</span>
          </span>
        ))}
      </span>
    ) : null;
  return (
    <td className={`scoreboard__figure${highest ? " is-highest" : ""}`} data-column="healing">
      {tip ? (
        <HoverTooltip content={tip} position="top" interactionDelay={0}>
          <span>{text}</span>
        </HoverTooltip>
      ) : (
        text
      )}
    </td>
  );
}

function abilityPicture(ability: Item | null): string | null {
  for (const key of ["image_webp", "image"]) {
    const value = ability?.[key];
    if (typeof value === "string" && value !== "") return value;
  }
  return null;
}

function AbilityIcon({ ability, name }: { ability: Item | null; name: string }) {
  const [failed, setFailed] = useState(false);
  const picture = failed ? null : abilityPicture(ability);
  if (!picture) return <span className="ability-order__initial">{name.slice(0, 1)}</span>;
  return <img src={picture} alt={name} onError={() => setFailed(true)} />;
}

function AbilityOrder({ steps }: { steps: AbilityStep[] }) {
  const parts: ReactNode[] = [];
  steps.forEach((step, index) => {
    if (index > 0)
      parts.push(
        <span key={`arrow-${index}`} className="ability-order__arrow" aria-hidden="true">
          →
        </span>,
      );
    const name = typeof step.ability?.name === "string" ? step.ability.name : "Ability";
    parts.push(
      <span
        key={step.className}
        className={`ability-order__step${step.level >= 4 ? " is-maxed" : ""}`}
        title={`${name} (Level ${step.level})`}
        data-ability={step.className}
        data-level={step.level}
      >
        <AbilityIcon ability={step.ability} name={name} />
      </span>,
    );
  });
  return <span className="ability-order">{parts}</span>;
}

const outcomeOf = (team: 2 | 3, amberHandWon: boolean | null): string | null => {
  if (amberHandWon === null) return null;
  return (team === AMBER) === amberHandWon ? "VICTORY" : "DEFEAT";
};

// Each column has a width of its own (in rem, scaled) rather than what its
// cells hold, so both teams' tables line up column for column; what is
// left over is shared out in proportion, and a table never gets narrower
// than its columns (the section then scrolls sideways).
interface TableColumn {
  key: string;
  label: string;
  rem: number;
}

const col = (key: string, label: string, rem: number): TableColumn => ({ key, label, rem });
const INGESTED_COLUMNS = [
  col("rank", "Rank", 6.5),
  col("player", "Player", 22),
  col("placement", "#", 4.5),
  col("mvp", "MVP", 5.5),
  col("souls", "Souls", 7),
  col("kda", "K / D / A", 9.5),
  col("damage", "Dmg", 7),
  col("objective", "Obj", 6.5),
  col("healing", "Heal", 6.5),
  col("items", "Items", 19),
  col("abilities", "Abilities", 13),
];
const BASIC_COLUMNS = INGESTED_COLUMNS.filter((column) => !["placement", "mvp", "abilities"].includes(column.key));
const scaledRem = (rem: number) => `calc(${rem}rem * var(--ui-scale))`;

// One side's section: its header, then a table of its players in the
// given order, "No players" when it has none; the local player's row is
// marked. `cells` draws a row's cells after the rank and player columns.
function TeamTable({
  match,
  team,
  form,
  players,
  header,
  columns,
  cells,
}: {
  match: MatchCardData;
  team: 2 | 3;
  form: "ingested" | "basic";
  players: ScoreboardPlayer[];
  header: ReactNode;
  columns: TableColumn[];
  cells: (player: ScoreboardPlayer, hero: Hero | undefined) => ReactNode;
}) {
  const heroesById = useHeroesById();
  return (
    <section className={`team-section team-section--${team === AMBER ? "amber" : "sapphire"}`} data-team={team}>
      {header}
      <div className="team-section__scroll">
        <table
          className={`scoreboard__table scoreboard__table--${form}`}
          style={{ minWidth: scaledRem(columns.reduce((sum, column) => sum + column.rem, 0)) }}
        >
          <colgroup>
            {columns.map((column) => (
              <col key={column.key} style={{ width: scaledRem(column.rem) }} />
            ))}
          </colgroup>
          <thead>
            <tr>
              {columns.map((column) => (
                <th key={column.key} data-column={column.key}>
                  {column.label}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {players.length === 0 ? (
              <tr>
                <td colSpan={columns.length} className="scoreboard__empty">
                  No players
                </td>
              </tr>
            ) : (
              players.map((player, index) => {
                const hero = player.heroId !== null ? heroesById[player.heroId] : undefined;
                return (
                  <tr
                    key={player.accountId ?? index}
                    className={isLocalRow(match, player) ? "is-local" : undefined}
                    data-account-id={player.accountId ?? undefined}
                  >
                    <td>
                      <PlayerRankBadge player={player} height={3} showScore={false} />
                    </td>
                    <td>
                      <PlayerCell player={player} hero={hero} asButton={form === "ingested"} />
                    </td>
                    {cells(player, hero)}
                  </tr>
                );
              })
            )}
          </tbody>
        </table>
      </div>
    </section>
  );
}

export function IngestedTeamSection({
  match,
  team,
  players,
  maxima,
}: {
  match: MatchCardData;
  team: 2 | 3;
  players: ScoreboardPlayer[];
  maxima: Record<Column, number>;
}) {
  const mode = useRankDisplay();
  const itemsById = useItemsById();
  const itemsByClassName = useItemsByClassName();
  const average = averageDisplayRank(players, mode).rank;
  return (
    <TeamTable
      match={match}
      team={team}
      form="ingested"
      players={byMvpDescending(players)}
      columns={INGESTED_COLUMNS}
      header={
        <Header team={team} average={average} outcome={outcomeOf(team, match.amberHandWon)} totals={sectionTotals(players, false)} />
      }
      cells={(player, hero) => (
        <>
          <td className={`scoreboard__placement ${placementClass(player.globalRank)}`}>#{player.globalRank ?? "-"}</td>
          <td>
            <MvpGradeBadge score={player.mvpScore} size="small" />
          </td>
          <Figure player={player} column="souls" highest={isHighest(player, "souls", maxima)} />
          <td className="scoreboard__kda">
            <span className={isHighest(player, "kills", maxima) ? "is-highest" : undefined}>{kda(player.lobbyStats.kills)}</span>
            {" / "}
            <span>{kda(player.lobbyStats.deaths)}</span>
            {" / "}
            <span className={isHighest(player, "assists", maxima) ? "is-highest" : undefined}>{kda(player.lobbyStats.assists)}</span>
          </td>
          <Figure player={player} column="damage" highest={isHighest(player, "damage", maxima)} />
          <Figure player={player} column="objective" highest={isHighest(player, "objective", maxima)} />
          <HealingCell player={player} highest={isHighest(player, "healing", maxima)} />
          <td>
            <ItemSlots items={buildItems(player.items as never, itemsById)} />
          </td>
          <td>
            <AbilityOrder steps={abilityUpgradeOrder(player, hero, itemsById, itemsByClassName)} />
          </td>
        </>
      )}
    />
  );
}

export function BasicTeamSection({ match, team, players }: { match: MatchCardData; team: 2 | 3; players: ScoreboardPlayer[] }) {
  const itemsById = useItemsById();
  return (
    <TeamTable
      match={match}
      team={team}
      form="basic"
      players={players}
      columns={BASIC_COLUMNS}
      header={<Header team={team} average={basicAverageRank(players)} outcome={null} totals={sectionTotals(players, true)} />}
      cells={(player) => {
        const s = player.lobbyStats;
        return (
          <>
            <td className="scoreboard__figure">{formatCompactNumber(soulsOf(player))}</td>
            <td className="scoreboard__kda">{`${kda(s.kills)} / ${kda(s.deaths)} / ${kda(s.assists)}`}</td>
            <td className="scoreboard__figure">{formatCompactNumber(s.playerDamage)}</td>
            <td className="scoreboard__figure">{formatCompactNumber(s.towerDamage)}</td>
            <td className="scoreboard__figure">{formatCompactNumber(s.totalHealing)}</td>
            <td>
              <ItemSlots items={shopItems(player.items as never, itemsById)} />
            </td>
          </>
        );
      }}
    />
  );
}
