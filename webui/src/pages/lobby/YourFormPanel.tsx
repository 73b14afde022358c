// The local player's own form: both ladders and the career line, the last
// ten results per game mode as a strip of dots, and today's games. The
// records are read again whenever the tracker reports a change.
import { useEffect, useState } from "react";

import { DualRankBadge } from "../../components/PlayerRankBadge";
import { Panel } from "../../look";
import { useAccount } from "../../services/account";
import { connectionStore } from "../../services/connection";
import { onEventWhileMounted } from "../../services/events";
import { listPlayedMatches } from "../../services/matches";
import { usePlayerName } from "../../services/playerName";
import { normaliseAccountId, readPlayerData } from "../../services/players";
import type { MatchRecord, PlayerData } from "../../services/types";
import { useStandingEffect } from "../../services/useStandingEffect";
import { CareerStatsLine } from "./CareerStatsLine";
import { accountOfSteamId } from "./roster";
import { FORM_MATCHES, modeForms, newestFirst, timePlayedText, todayOf, type MatchResult, type ModeForm } from "./yourForm";

const RECORDS = 200;

export interface YourFormPanelProps {
  localSteamId: string | null;
  profile?: PlayerData | null;
  filterByAccount?: boolean;
}

function useLocalAccount(localSteamId: string | null): string | null {
  const { user } = useAccount();
  if (localSteamId && localSteamId !== "0") {
    const account = accountOfSteamId(localSteamId);
    if (account) return account;
  }
  return normaliseAccountId(user?.accountId);
}

export const OWN_STATS_UNREAD = "Your stats could not be read. They fill in when Quillmarsh can be reached.";

// The player's own profile; a read that failed says so (`unread`) and is
// made again when the backend answers again.
function useOwnProfile(account: string | null, given: PlayerData | null | undefined) {
  const [state, setState] = useState<{ account: string | null; data: PlayerData | null; loaded: boolean; unread: boolean }>({
    account: null,
    data: null,
    loaded: false,
    unread: false,
  });
  const [attempt, setAttempt] = useState(0);
  useStandingEffect(
    (run) => {
      if (given || account === null) return;
      setState((held) => (held.account === account && held.data ? held : { account, data: null, loaded: false, unread: false }));
      readPlayerData(account).then(
        run.keep(({ data, unread }: Awaited<ReturnType<typeof readPlayerData>>) => setState({ account, data, loaded: true, unread })),
        run.keep(() => setState({ account, data: null, loaded: true, unread: true })),
      );
    },
    [account, given, attempt],
  );
  const unread = !given && state.account === account && state.unread;
  useEffect(() => {
    if (!unread) return;
    return connectionStore.onBack("backend", () => setAttempt((n) => n + 1));
  }, [unread]);
  if (given) return { data: given, loaded: true, unread: false };
  if (state.account !== account) return { data: null, loaded: false, unread: false };
  return { data: state.data, loaded: state.loaded, unread: state.unread };
}

function useOwnMatches(account: string | null, filterByAccount: boolean): MatchRecord[] {
  const [records, setRecords] = useState<MatchRecord[]>([]);
  useStandingEffect(
    (run) => {
      const load = async () => {
        const all = await listPlayedMatches(RECORDS);
        if (!run.stands()) return;
        const mine =
          filterByAccount && account !== null ? all.filter((r) => normaliseAccountId(r.localPlayerAccountId) === account) : all;
        setRecords(newestFirst(mine));
      };
      void load();
      const reload = () => void load();
      const offs = [
        onEventWhileMounted("match_status", reload),
        onEventWhileMounted("match_ended", reload),
        onEventWhileMounted("match_metadata_cached", reload),
      ];
      return () => {
        for (const off of offs) off();
      };
    },
    [account, filterByAccount],
  );
  return records;
}

const DOT_TITLE: Record<MatchResult, string> = { win: "Win", loss: "Loss", pending: "Result pending" };

function ModeStrip({ form }: { form: ModeForm }) {
  const { mode, results, wins, losses, streak } = form;
  const label = results.length > 0 ? `Last ${results.length} ${mode.noun} results, oldest to newest` : `No ${mode.noun} matches yet`;
  const oldestFirst = [...results].reverse();
  return (
    <div className="form-mode" data-mode={mode.id}>
      <div className="form-mode__head">
        <span className="form-mode__label">{mode.label}</span>
        {results.length > 0 && <span className="form-mode__record">{`${wins}W / ${losses}L`}</span>}
        {streak && streak.n >= 2 && (
          <span className={`form-mode__streak form-mode__streak--${streak.result}`}>
            {`${streak.n}${streak.result === "win" ? "W" : "L"} streak`}
          </span>
        )}
      </div>
      <div className="form-strip" role="img" aria-label={label} title={results.length > 0 ? undefined : label}>
        {Array.from({ length: FORM_MATCHES - oldestFirst.length }, (_, i) => (
          <span key={`empty-${i}`} className="form-dot form-dot--empty" />
        ))}
        {oldestFirst.map((result, i) => (
          <span key={i} className={`form-dot form-dot--${result}`} title={DOT_TITLE[result]} />
        ))}
      </div>
    </div>
  );
}

export function YourFormPanel({ localSteamId, profile: given, filterByAccount = true }: YourFormPanelProps) {
  const { user } = useAccount();
  const account = useLocalAccount(localSteamId);
  const { data: profile, loaded, unread } = useOwnProfile(account, given);
  const playerName = usePlayerName();
  const records = useOwnMatches(account, filterByAccount);
  const today = todayOf(records);
  const forms = modeForms(records);
  const userName = typeof user?.name === "string" && user.name !== "" ? user.name : playerName;
  let empty = "Loading your stats";
  if (account === null) empty = "Sign in or launch Deadlock to see your stats";
  else if (loaded) empty = unread ? OWN_STATS_UNREAD : "No career data yet";

  return (
    <Panel title="You" className="your-form" contentClassName="your-form__content">
      <div className="your-form__player">
        <DualRankBadge player={profile} height={3} unavailable={unread} pending={account !== null && !loaded} />
        <CareerStatsLine
          name={profile?.name || userName || "You"}
          matches={profile?.totalMatches}
          winRate={profile?.winRate}
          avgKills={profile?.avgKills}
          avgDeaths={profile?.avgDeaths}
          avgAssists={profile?.avgAssists}
          emptyMessage={empty}
        />
      </div>
      <div className="your-form__section">
        <div className="your-form__heading">
          <span>Recent form</span>
          <span className="your-form__hint">{`Last ${FORM_MATCHES} per mode`}</span>
        </div>
        {records.length === 0 ? (
          <p className="your-form__none">
            No matches recorded yet. Your results show up here after your first game with the companion running.
          </p>
        ) : (
          forms.map((form) => <ModeStrip key={form.mode.id} form={form} />)
        )}
      </div>
      <div className="your-form__section">
        <div className="your-form__heading">
          <span>Today</span>
        </div>
        <div className="today-tiles">
          <div className="today-tile">
            <span className="today-tile__value">{today.games}</span>
            <span className="today-tile__label">{today.games === 1 ? "Game" : "Games"}</span>
          </div>
          <div className="today-tile">
            <span className="today-tile__value">{`${today.wins}-${today.losses}`}</span>
            <span className="today-tile__label">W-L</span>
          </div>
          <div className="today-tile">
            <span className="today-tile__value">{timePlayedText(today.seconds)}</span>
            <span className="today-tile__label">Played</span>
          </div>
        </div>
      </div>
    </Panel>
  );
}
