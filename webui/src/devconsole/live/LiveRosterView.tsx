// The live roster: the running match's two teams (and anyone else) with
// every player's modifiers, counters and tracked stats on demand. Rows are
// redrawn only when what they show changed.
import { memo, useState } from "react";

import { useLive, type LiveFeed } from "../../services/live";
import type { LivePlayer, LiveSnapshot } from "../../services/types";
import { groupedDigits } from "../format";
import { countRender } from "../renderCount";
import { fieldValue, hpText, relationMark, rowKey, shortModifierName, STAT_COLUMNS, teamName } from "./rosterFormat";

interface LiveModifier {
  id?: unknown;
  name?: string;
  relation?: string;
  caster_name?: string;
  source?: string;
  duration?: number;
  remaining?: number | null;
  stacks?: number;
  fields?: { name: string; value: unknown }[];
}

interface NamedValue {
  name: string;
  value: unknown;
}

const listOf = <T,>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

function ModifierChip({ modifier }: { modifier: LiveModifier }) {
  const relation = modifier.relation ?? "system";
  const fields = listOf<NamedValue>(modifier.fields);
  const timed = typeof modifier.remaining === "number";
  const lines: string[] = [];
  if (modifier.source) lines.push(`source: ${modifier.source}`);
  if (modifier.relation) lines.push(`from: ${modifier.relation}${modifier.caster_name ? ` (${modifier.caster_name})` : ""}`);
  if (typeof modifier.duration === "number" && modifier.duration > 0) lines.push(`duration: ${modifier.duration.toFixed(1)}s`);
  for (const field of fields) lines.push(`${field.name}: ${fieldValue(field.value)}`);
  const mark = relationMark(modifier.relation);
  return (
    <span className={`dc-mod dc-mod--${relation}${timed ? " dc-mod--timed" : ""}`} title={lines.join("\n")}>
      {shortModifierName(String(modifier.name ?? ""))}
      {mark ? <span className="dc-mod__mark"> {mark}</span> : null}
      {Number(modifier.stacks) > 0 ? <span> ×{modifier.stacks}</span> : null}
      {fields.length > 0 ? <span className="dc-muted"> {fields.length}f</span> : null}
      {timed ? <span className="dc-muted"> {Math.round(modifier.remaining as number)}s</span> : null}
    </span>
  );
}

function PlayerDetail({ player }: { player: LivePlayer }) {
  const modifiers = listOf<LiveModifier>(player.modifiers);
  const counters = listOf<NamedValue>(player.counters).filter((c) => Number(c.value) !== 0);
  const tracked = listOf<NamedValue>(player.tracked).filter((t) => Number(t.value) !== 0);
  return (
    <tr className="dc-roster__detail">
      <td colSpan={12}>
        <div className="dc-roster__block">
          <div className="dc-roster__block-title">modifiers ({modifiers.length})</div>
          {modifiers.length === 0 ? <span className="dc-muted">none</span> : null}
          {modifiers.map((modifier, index) => (
            <ModifierChip key={`${String(modifier.id ?? "")}-${index}`} modifier={modifier} />
          ))}
        </div>
        {counters.length > 0 ? (
          <div className="dc-roster__block">
            <div className="dc-roster__block-title">counters</div>
            {counters.map((counter) => (
              <span key={counter.name} className="dc-chip">
                {counter.name} {groupedDigits(counter.value)}
              </span>
            ))}
          </div>
        ) : null}
        {tracked.length > 0 ? (
          <div className="dc-roster__block">
            <div className="dc-roster__block-title">tracked stats</div>
            {tracked.map((value) => (
              <span key={value.name} className="dc-chip">
                {value.name} {String(value.value)}
              </span>
            ))}
          </div>
        ) : null}
      </td>
    </tr>
  );
}

// What a row shows; an unchanged signature skips the row's redraw.
export function rowSignature(player: LivePlayer, position: number): string {
  return JSON.stringify([
    position,
    player.hero_name,
    player.name,
    player.steam_id,
    player.is_local,
    player.alive,
    player.health,
    player.max_health,
    STAT_COLUMNS.map((column) => player[column.key]),
    player.modifiers,
    player.counters,
    player.tracked,
  ]);
}

interface RowProps {
  player: LivePlayer;
  position: number;
  signature: string;
  open: boolean;
  onToggle: (key: string) => void;
  rowId: string;
}

const PlayerRow = memo(
  function PlayerRow({ player, position, open, onToggle, rowId }: RowProps) {
    countRender("live-row");
    const modifierCount = listOf(player.modifiers).length;
    const heroName = player.hero_name || "—";
    return (
      <>
        <tr
          className={`dc-roster__row${player.alive === false ? " is-dead" : ""}${player.is_local ? " is-local" : ""}`}
          onClick={() => onToggle(rowId)}
          aria-expanded={open}
        >
          <td>
            <span className="dc-muted">{open ? "▾" : "▸"}</span> {heroName}
          </td>
          <td title={player.steam_id ? `steam ${player.steam_id}` : undefined}>
            {player.name ? (
              player.name
            ) : (
              <span className="dc-muted">{player.hero_name || `Player ${position + 1}`}</span>
            )}{" "}
            {player.steam_id ? <span className="dc-muted">{player.steam_id}</span> : <span className="dc-tag">BOT</span>}
            {player.is_local ? <span className="dc-tag dc-tag--you">YOU</span> : null}
            {modifierCount > 0 ? <span className="dc-muted"> {modifierCount} mods</span> : null}
          </td>
          <td>{hpText(player)}</td>
          {STAT_COLUMNS.map((column) => (
            <td key={column.key} className="dc-num">
              {column.grouped ? groupedDigits(player[column.key] ?? 0) : String(player[column.key] ?? 0)}
            </td>
          ))}
        </tr>
        {open ? <PlayerDetail player={player} /> : null}
      </>
    );
  },
  (a, b) => a.signature === b.signature && a.open === b.open && a.onToggle === b.onToggle,
);

function TeamBlock({
  title,
  side,
  players,
  open,
  onToggle,
}: {
  title: string;
  side: string;
  players: { player: LivePlayer; position: number }[];
  open: ReadonlySet<string>;
  onToggle: (key: string) => void;
}) {
  const kills = players.reduce((sum, { player }) => sum + Number(player.kills ?? 0), 0);
  const souls = players.reduce((sum, { player }) => sum + Number(player.net_worth ?? 0), 0);
  return (
    <section className={`dc-team dc-team--${side}`} aria-label={title}>
      <header className="dc-team__head">
        <span className="dc-team__name">{title}</span>
        <span className="dc-muted">
          {players.length} players · {kills} kills · {groupedDigits(souls)} souls
        </span>
      </header>
      <table className="dc-table dc-roster">
        <thead>
          <tr>
            <th>Hero</th>
            <th>Player</th>
            <th>HP</th>
            {STAT_COLUMNS.map((column) => (
              <th key={column.key}>{column.heading}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {players.length === 0 ? (
            <tr>
              <td colSpan={12} className="dc-muted">
                no players
              </td>
            </tr>
          ) : null}
          {players.map(({ player, position }) => {
            const key = rowKey(player, position);
            return (
              <PlayerRow
                key={key}
                rowId={key}
                player={player}
                position={position}
                signature={rowSignature(player, position)}
                open={open.has(key)}
                onToggle={onToggle}
              />
            );
          })}
        </tbody>
      </table>
    </section>
  );
}

function MatchBar({ snapshot }: { snapshot: LiveSnapshot }) {
  const state = snapshot.match_state ?? {};
  const phase = state.game_phase || "—";
  const players = Array.isArray(snapshot.players) ? snapshot.players.length : 0;
  return (
    <div className="dc-matchbar">
      <span className={phase === "GameInProgress" ? "dc-accent" : undefined}>{phase}</span>
      {state.game_mode ? <span>{String(state.game_mode)}</span> : null}
      {state.match_mode ? <span>{String(state.match_mode)}</span> : null}
      {state.match_id && state.match_id !== "0" ? <span>match {state.match_id}</span> : null}
      {state.paused ? <span className="dc-warn">PAUSED</span> : null}
      <span className="dc-spacer" />
      <span>{players} players</span>
    </div>
  );
}

export function LiveRosterView({ feed }: { feed?: LiveFeed }) {
  const { snapshot } = useLive(feed);
  const [open, setOpen] = useState<ReadonlySet<string>>(() => new Set());
  const [toggle] = useState(() => (key: string) =>
    setOpen((was) => {
      const next = new Set(was);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    }),
  );

  if (!snapshot) return <p className="dc-hint">Loading…</p>;
  if (!snapshot.attached) return <p className="dc-hint">Not attached to Deadlock. Launch the game and the roster will appear here.</p>;
  const players = Array.isArray(snapshot.players) ? snapshot.players : [];
  if (snapshot.note && players.length === 0) {
    return (
      <div className="dc-live">
        <MatchBar snapshot={snapshot} />
        <p className="dc-hint">{snapshot.note}</p>
      </div>
    );
  }
  const positioned = players.map((player, position) => ({ player, position }));
  const amber = positioned.filter(({ player }) => player.team === 2);
  const sapphire = positioned.filter(({ player }) => player.team === 3);
  const others = positioned.filter(({ player }) => player.team !== 2 && player.team !== 3);
  return (
    <div className="dc-live">
      <MatchBar snapshot={snapshot} />
      <div className="dc-live__teams">
        <TeamBlock title={teamName(2)} side="amber" players={amber} open={open} onToggle={toggle} />
        <TeamBlock title={teamName(3)} side="sapphire" players={sapphire} open={open} onToggle={toggle} />
      </div>
      {others.length > 0 ? (
        <TeamBlock title="Spectators / Unassigned" side="other" players={others} open={open} onToggle={toggle} />
      ) : null}
    </div>
  );
}
