// The signed-in home page: greeting and switches, today's figures and the
// six most recent tracked matches, each opening its scoreboard.
import { useCallback, useMemo, useRef } from "react";

import { EmptyState, ErrorNotice, LoadingState } from "../../components/states";
import { Panel } from "../../look";
import type { AccountUser } from "../../services/account";
import { useHeroesById, useItemsById } from "../../services/catalog";
import { openExternal } from "../../services/commands";
import { SITE_ORIGIN } from "../../services/hosts";
import type { MatchCardData } from "../../services/matches";
import { useToast } from "../../services/notices";
import { usePlayerName } from "../../services/playerName";
import { errorText } from "../../services/notices/errorText";
import { GreetingCard } from "./GreetingCard";
import { HomeColumns } from "./HomeColumns";
import { RecentMatchCard } from "./RecentMatchCard";
import { MatchScoreboardPopout } from "./scoreboard/MatchScoreboardPopout";
import { StatsRow } from "./StatsRow";
import { useHomeData } from "./useHomeData";
import { useHomePreferences } from "./useHomePreferences";
import { useOpenMatch } from "./useOpenMatch";

export const NO_MATCHES_TEXT = "No matches tracked yet. Play a game and it will appear here automatically.";

const DIGITS = /^\d+$/;

export function SignedInHome({ user: signedIn }: { user: AccountUser }) {
  // The name held with the sign-in, else the game's persona name.
  const playerName = usePlayerName();
  const user = useMemo(() => ({ ...signedIn, name: playerName }), [signedIn, playerName]);
  const { switches, warning, toggleCapture, toggleDiscord } = useHomePreferences();
  const { stats, recent, reload, dismiss } = useHomeData(user);
  const matches = recent.state === "ready" ? recent.value : null;
  const { open, loadingId, openMatch, close } = useOpenMatch(matches);
  const heroesById = useHeroesById();
  const itemsById = useItemsById();
  const { showError } = useToast();
  const openedFrom = useRef<HTMLElement | null>(null);

  const onOpen = useCallback(
    (match: MatchCardData, card: HTMLElement) => {
      openedFrom.current = card;
      openMatch(match);
    },
    [openMatch],
  );
  const onDismiss = useCallback(
    (match: MatchCardData) =>
      void dismiss(match, (error) => showError(errorText(error), { title: "Could not dismiss the match" })),
    [dismiss, showError],
  );
  const profile = DIGITS.test(user.accountId) && SITE_ORIGIN ? `${SITE_ORIGIN}/profile/${user.accountId}` : null;

  return (
    <HomeColumns variant="signed-in">
      <GreetingCard
        user={user}
        switches={switches}
        warning={warning}
        onToggleCapture={() => void toggleCapture()}
        onToggleDiscord={() => void toggleDiscord()}
      />
      <StatsRow stats={stats} onRetry={() => void reload()} />
      <Panel
        title="Recent Matches"
        className="home-recent"
        contentClassName="home-recent__content"
        actions={
          profile && (
            <button type="button" className="home-recent__profile" onClick={() => openExternal(profile).catch(() => {})}>
              View Full Profile
            </button>
          )
        }
      >
        {recent.state === "loading" && <LoadingState />}
        {recent.state === "failed" && <ErrorNotice error={recent.error} onRetry={() => void reload()} />}
        {matches && matches.length === 0 && <EmptyState title={NO_MATCHES_TEXT} />}
        {matches && matches.length > 0 && (
          <div className="home-recent__list">
            {matches.map((match) => (
              <RecentMatchCard
                key={match.matchId}
                match={match}
                loading={loadingId === match.matchId}
                heroesById={heroesById}
                itemsById={itemsById}
                onOpen={onOpen}
                onDismiss={onDismiss}
              />
            ))}
          </div>
        )}
      </Panel>
      <MatchScoreboardPopout
        match={open}
        loading={open !== null && loadingId === open.matchId}
        onClose={close}
        returnFocus={() => openedFrom.current}
      />
    </HomeColumns>
  );
}
