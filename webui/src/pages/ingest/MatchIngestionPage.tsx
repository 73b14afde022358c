// The route "/ingest": the player's in-game match history page by page,
// with what the backend has of it and the tools for what it lacks. The
// overview and the decision panel (with the video slot under them) on the
// left, the match grid in the middle, the tower slot on the right.
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent } from "react";

import { PageGrid } from "../../components/PageGrid";
import { copyTextLater } from "../../components/copyText";
import { ErrorNotice, LoadingState } from "../../components/states";
import { useAccount } from "../../services/account";
import type { IngestCard } from "../../services/commands";
import { useLive } from "../../services/live";
import { useFeed } from "../../services/stores/feedStore";
import { IngestionGuide } from "./IngestionGuide";
import type { DecisionActions } from "./IngestionDecisionPanel";
import { IngestPageModel } from "./ingestModel";
import { accountKnown, IngestionOverviewPanel } from "./IngestionOverviewPanel";
import { MatchHistoryPanel } from "./MatchHistoryPanel";
import { useSelectedStats } from "./useSelectedStats";
import "./ingest.css";

export const STALE_TEXT = "This view could not be refreshed, so it may be out of date.";

export function MatchIngestionPage({ model: given }: { model?: IngestPageModel } = {}) {
  const [model] = useState(() => given ?? new IngestPageModel());
  useEffect(() => model.open(), [model]);
  const snapshot = useFeed(model.feed);
  const { user } = useAccount();
  const live = useLive();
  const [guideOpen, setGuideOpen] = useState(false);
  const view = snapshot.view;
  const stats = useSelectedStats(snapshot.selected, view?.account?.accountId ?? null);

  // A sign-in or sign-out may change whose history the page shows, and no
  // event of the program says so.
  const accountKey = user?.accountId ?? "";
  const seenAccount = useRef(accountKey);
  useEffect(() => {
    if (seenAccount.current === accountKey) return;
    seenAccount.current = accountKey;
    void model.refresh();
  }, [model, accountKey]);

  const copyNext = useCallback(
    (_event: MouseEvent) => {
      const id = model.copyNext();
      void copyTextLater(id).then(async (outcome) => {
        const known = await id;
        if (outcome === "refused" && known) model.setResult({ text: `Copy failed, the ID is ${known}`, id: known });
      });
    },
    [model],
  );

  const actions = useMemo<DecisionActions>(
    () => ({
      openOnSite: (card: IngestCard) => model.openOnSite(card),
      retry: (card: IngestCard) => void model.runAction("retry", card),
      markUnavailable: (card: IngestCard) => void model.runAction("unavailable", card),
      checkAll: () => void model.checkAll(),
      stopCheck: () => model.stopCheck(),
      copyNext,
      startOver: () => model.startOver(),
      pause: () => void model.runAction("pause"),
      resume: () => void model.runAction("resume"),
    }),
    [model, copyNext],
  );

  const closeGuide = useCallback(() => setGuideOpen(false), []);
  const retry = () => void model.refresh();

  let content;
  if (!view && !snapshot.stale) content = <LoadingState label="Loading match history..." />;
  else if (!view) content = <ErrorNotice error="The match history could not be loaded." onRetry={retry} />;
  else
    content = (
      <PageGrid
        className="ingest-page__grid"
        sideClassName="ingest-page__left column"
        side={
          <IngestionOverviewPanel
            snapshot={snapshot}
            stats={stats}
            actions={actions}
            user={user}
            players={live.players}
            onPressFilter={(status) => model.pressFilter(status)}
            onGroups={(groups) => model.setGroups(groups)}
            onSync={() => model.syncWithBackend()}
            onHelp={() => setGuideOpen(true)}
          />
        }
        mainClassName="ingest-page__main column"
        main={
          <>
            {snapshot.stale && (
              <div className="ingest-stale" role="alert">
                <span>{STALE_TEXT}</span>
                <button type="button" className="styled-button" onClick={retry}>
                  Retry
                </button>
              </div>
            )}
            <MatchHistoryPanel
              view={view}
              accountKnown={accountKnown(view)}
              takeover={{
                attached: live.attached,
                rowsRead: (view.progress?.total ?? 0) > 0,
                complete: Boolean(view.progress?.complete),
              }}
              selectedId={snapshot.selected?.matchId ?? null}
              onSelect={(card) => model.select(card)}
              onPage={(page) => model.goToPage(page)}
            />
          </>
        }
      />
    );

  return (
    <div className="page-route ingest-page" data-route="/ingest">
      {content}
      {guideOpen && <IngestionGuide onClose={closeGuide} />}
    </div>
  );
}
