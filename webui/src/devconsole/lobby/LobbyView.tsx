// The party and the pre-game lobby as the program reads them from the
// game's memory, field by field. Reads on opening and on Refresh only.
import { useCallback, useEffect, useRef, useState } from "react";

import { PpScore, RankBadge } from "../../components";
import { cacheScanAccount, getLobbyDetails, getPartyDetails } from "../../services/commands";
import { pointsAtRankStart } from "../../services/ranks";
import type { PartyDetails, PartyMember } from "../../services/types/console";
import { errorText } from "../format";
import { cellValue, memberType, teamName } from "../live/rosterFormat";

const PARTY_FIELDS = [
  "party_id",
  "join_code",
  "match_mode",
  "game_mode",
  "region_mode",
  "mm_preference",
  "match_making_start_time",
  "is_private_lobby",
  "is_high_skill_range_party",
];
const SETTINGS_FIELDS = [
  "min_roster_size",
  "randomize_lanes",
  "server_region",
  "is_publicly_visible",
  "cheats_enabled",
  "duplicate_heroes_enabled",
  "match_slots",
  "available_regions",
];
const LOBBY_FIELDS = [
  "lobby_id",
  "match_id",
  "match_mode",
  "game_mode",
  "compatibility_version",
  "server_state",
  "server_steam_id",
  "udp_connect_ip",
  "udp_connect_port",
  "server_version",
  "game_mode_version",
  "safe_to_abandon",
  "match_punishes_abandons",
  "sdr_address",
];

function Value({ value }: { value: unknown }) {
  const cell = cellValue(value);
  return <span className={cell.muted ? "dc-muted" : undefined}>{cell.text}</span>;
}

function KeyValues({ object, fields }: { object: Record<string, unknown>; fields: readonly string[] }) {
  return (
    <table className="dc-table dc-kv">
      <tbody>
        {fields.map((field) => (
          <tr key={field}>
            <th>{field}</th>
            <td>
              <Value value={object[field]} />
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

const sameAccount = (a: unknown, b: unknown) => a !== null && a !== undefined && String(a) === String(b);

function heroRoster(member: PartyMember): string {
  const roster = member.hero_roster ?? {};
  const selections = Array.isArray(roster.hero_selections) ? roster.hero_selections : [];
  const bans = Array.isArray(roster.banned_heroes) ? roster.banned_heroes : [];
  const sel = selections.length
    ? selections
        .map((s) => `${s.hero_id}${s.priority !== undefined && s.priority !== null ? `(p${s.priority})` : ""}`)
        .join(" ")
    : "—";
  return `sel: ${sel} ban: ${bans.length ? bans.join(" ") : "—"}`;
}

function Members({ members, local, badge }: { members: PartyMember[]; local: unknown; badge: number | null }) {
  return (
    <table className="dc-table dc-members">
      <thead>
        <tr>
          {["Player", "Account", "Team", "Type", "Ready", "Low prio", "Hero roster"].map((h) => (
            <th key={h}>{h}</th>
          ))}
        </tr>
      </thead>
      <tbody>
        {members.map((member, index) => {
          const you = sameAccount(member.account_id, local);
          return (
            <tr key={`${String(member.account_id)}-${index}`} className={member.is_ready ? "is-ready" : undefined}>
              <td>
                {you && badge !== null ? (
                  <>
                    <RankBadge rankNumber={badge} height={3.2} />
                    <PpScore rankNumber={badge} ppScore={pointsAtRankStart(badge)} size="small" />
                  </>
                ) : null}
                {member.persona_name ? member.persona_name : <span className="dc-muted">acct {String(member.account_id)}</span>}
                {you ? <span className="dc-tag dc-tag--you">you</span> : null}
              </td>
              <td>{String(member.account_id ?? "")}</td>
              <td>{teamName(member.team)}</td>
              <td>{memberType(member.player_type)}</td>
              <td>{member.is_ready ? "ready" : <span className="dc-muted">…</span>}</td>
              <td>
                <Value value={member.low_priority_games_remaining} />
              </td>
              <td>{heroRoster(member)}</td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

function PartyPanel({ party, local, badge }: { party: PartyDetails; local: unknown; badge: number | null }) {
  const members = Array.isArray(party.members) ? party.members : [];
  const settings = party.private_lobby_settings;
  const count = (list: unknown) => (Array.isArray(list) ? list.length : 0);
  return (
    <section className="dc-panel" aria-label="Party">
      <header className="dc-panel__head">
        Party <span className="dc-muted">{members.length} {members.length === 1 ? "member" : "members"}</span>
        {party.is_private_lobby ? <span className="dc-tag">private</span> : null}
      </header>
      <KeyValues object={party} fields={PARTY_FIELDS} />
      <div className="dc-section">
        private_lobby_settings {settings ? null : <span className="dc-muted">— (not a private lobby)</span>}
      </div>
      {settings ? <KeyValues object={settings} fields={SETTINGS_FIELDS} /> : null}
      <div className="dc-section">members ({members.length})</div>
      {members.length ? <Members members={members} local={local} badge={badge} /> : <p className="dc-muted">No party members resolved.</p>}
      <div className="dc-muted">
        invites ({count(party.invites)}) · left_members ({count(party.left_members)})
      </div>
    </section>
  );
}

function LobbyPanel({ lobby }: { lobby: Record<string, unknown> | null }) {
  return (
    <section className="dc-panel" aria-label="Lobby">
      <header className="dc-panel__head">
        Lobby {lobby ? null : <span className="dc-muted">none (no active match)</span>}
      </header>
      {lobby ? (
        <KeyValues object={lobby} fields={LOBBY_FIELDS} />
      ) : (
        <p className="dc-hint">
          No GC lobby resident. The lobby object only exists during an actual server match — in menus / hideout /
          matchmaking there is none to read.
        </p>
      )}
    </section>
  );
}

// The party and the lobby are what the scan rendered from the game's memory.
const objectOrNull = (value: unknown): Record<string, unknown> | null =>
  value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;

export function LobbyView() {
  const [busy, setBusy] = useState(false);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [party, setParty] = useState<PartyDetails | null>(null);
  const [lobby, setLobby] = useState<Record<string, unknown> | null>(null);
  const [local, setLocal] = useState<unknown>(null);
  const [badge, setBadge] = useState<number | null>(null);
  const alive = useRef(true);

  // The program runs one memory scan at a time and answers a scan asked
  // meanwhile with the last result, which before the first scan is none:
  // the three reads go one after another so each meets a free scanner.
  const refresh = useCallback(() => {
    setBusy(true);
    setError(null);
    const scans = getPartyDetails().then(async (partyReply) => [partyReply, await getLobbyDetails()] as const);
    scans
      .then(
        ([partyReply, lobbyReply]) => {
          if (!alive.current) return;
          setParty(objectOrNull(partyReply.party) as PartyDetails | null);
          setLobby(objectOrNull(lobbyReply.lobby));
          setLocal(partyReply.local_account_id ?? lobbyReply.local_account_id ?? null);
        },
        (failure: unknown) => {
          if (!alive.current) return;
          setError(errorText(failure));
          setParty(null);
          setLobby(null);
        },
      )
      .then(() => {
        if (!alive.current) return;
        setBusy(false);
        setLoaded(true);
        return cacheScanAccount().then(
          (reply) => {
            if (!alive.current) return;
            const level = reply?.account?.ranked_badge_level;
            setBadge(typeof level === "number" ? level : null);
          },
          () => {
            if (alive.current) setBadge(null);
          },
        );
      });
  }, []);

  useEffect(() => {
    alive.current = true;
    refresh();
    return () => {
      alive.current = false;
    };
  }, [refresh]);

  const present = Boolean(party || lobby);
  return (
    <div className="dc-lobby">
      <div className="dc-matchbar">
        <span className={`dc-dot ${present ? "dc-dot--on" : "dc-dot--off"}`} />
        <span>{present ? "IN PARTY / LOBBY" : loaded ? "NOT IN A PARTY / LOBBY" : "—"}</span>
        {local !== null && local !== undefined ? <span className="dc-muted">you: acct {String(local)}</span> : null}
        <span className="dc-spacer" />
        <button type="button" className="dc-button" disabled={busy} onClick={refresh}>
          {busy ? "Scanning…" : "Refresh"}
        </button>
      </div>
      {error ? <div className="dc-error">{error}</div> : null}
      {!loaded ? (
        <p className="dc-hint">Scanning game memory for your party / lobby…</p>
      ) : present ? (
        <div className="dc-lobby__panels">
          {party ? <PartyPanel party={party} local={local} badge={badge} /> : null}
          <LobbyPanel lobby={lobby} />
        </div>
      ) : (
        <p className="dc-hint">
          Not currently in a party or lobby (or the game isn't running). This populates whenever you're in a party or
          pre-game lobby — press Refresh after joining one. Works in the hideout too.
        </p>
      )}
    </div>
  );
}
