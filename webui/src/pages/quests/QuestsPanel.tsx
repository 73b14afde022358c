// The quests panel: a modal overlay with the daily, weekly and hidden
// quests, their progress, reset times and rewards, and the claims.
import { Trophy, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";

import { ErrorNotice, LoadingState, trapTab, useFocusReturn, useModalLayer } from "../../components";
import { useAccount } from "../../services/account";
import { isUnreachable, useReachability } from "../../services/connection";
import type { Quest } from "../../services/types";
import { ClaimEffectCard } from "./ClaimEffect";
import { EssenceIcon } from "./EssenceIcon";
import { groupQuests, resetText } from "./questMath";
import { QuestRow } from "./QuestRows";
import { questStore, useQuestSnapshot, type QuestStore } from "./questStore";
import { useClaim } from "./useClaim";
import "./questsBuiltIn.css";

export const AUTH_ALERT =
  "Couldn't verify your sign-in, so the reward wasn't claimed. Sign out and back in (top right), then claim again.";
const MINUTE_MS = 60000;

export const BUILT_IN_TITLE = "Built-in quests";
// Why the built-in set stands in for the backend's, as far as the interface
// can tell: the backend's state comes from the requests it made itself.
export function builtInText(signedIn: boolean, backendUnreachable: boolean): string {
  if (!signedIn) return "Sign in to get your Quillmarsh quests and essence. These built-in quests count the matches stored on this PC.";
  if (backendUnreachable)
    return "Quillmarsh cannot be reached, so these are the built-in quests, counted from the matches stored on this PC. Your essence balance is not available; your quests come back by themselves.";
  return "Your Quillmarsh quests could not be loaded, so these are the built-in quests, counted from the matches stored on this PC. Your essence balance is not available.";
}

const questsButton = () => document.querySelector<HTMLElement>(".account-section__quests");

interface QuestsPanelProps {
  isOpen: boolean;
  onClose: () => void;
  store?: QuestStore;
}

export function QuestsPanel({ isOpen, onClose, store = questStore }: QuestsPanelProps) {
  if (!isOpen) return null;
  return <OpenQuestsPanel onClose={onClose} store={store} />;
}

function useMinuteClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), MINUTE_MS);
    return () => clearInterval(timer);
  }, []);
  return now;
}

function OpenQuestsPanel({ onClose, store }: { onClose: () => void; store: QuestStore }) {
  const snapshot = useQuestSnapshot(store);
  const { isAuthenticated } = useAccount();
  const backend = useReachability("backend");
  const now = useMinuteClock();
  const panel = useRef<HTMLDivElement | null>(null);
  const pupil = useRef<HTMLSpanElement | null>(null);
  const balance = useRef<HTMLSpanElement | null>(null);
  const layer = useRef<HTMLDivElement | null>(null);
  const refs = useMemo(() => ({ pupil, balance, layer }), []);
  const { effect, claiming, displayBalance, begin } = useClaim(refs, store);

  useEffect(() => {
    void store.start().then(() => store.refresh());
  }, [store]);

  // An overlay over the page: it takes the keyboard while it is open, and
  // Escape closes it unless a dialog lies over it.
  const isTop = useModalLayer(true, "overlay");
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape" && isTop()) onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose, isTop]);

  useFocusReturn(true, panel, undefined, questsButton);

  const { state, loaded, loadError, builtIn } = snapshot;
  const shownBalance = displayBalance !== undefined ? displayBalance : state.essenceBalance;
  const groups = groupQuests(state.quests);
  // A hidden quest being claimed that the reply replaced stays alone in its
  // section until the claim ends.
  const frozenHidden = Object.values(claiming).find((quest) => quest.period === "hidden");
  if (frozenHidden && !groups.hidden.some((quest) => quest.questId === frozenHidden.questId)) groups.hidden = [frozenHidden];
  const rowOf = (quest: Quest) => claiming[quest.questId] ?? quest;

  const sections: Array<{ key: "daily" | "weekly" | "hidden"; title: string; resetAt: number }> = [
    { key: "daily", title: "Daily", resetAt: state.dailyResetAt },
    { key: "weekly", title: "Weekly", resetAt: state.weeklyResetAt },
    { key: "hidden", title: "Hidden", resetAt: state.weeklyResetAt },
  ];
  const anyQuests = state.quests.length > 0 || Boolean(frozenHidden);

  let body;
  if (!loaded && loadError)
    body = (
      <ErrorNotice
        error={loadError}
        onRetry={() => {
          void store.load();
        }}
      />
    );
  else if (!loaded) body = <LoadingState label="Loading quests..." />;
  else if (!anyQuests)
    body = (
      <div className="quests-empty">
        <div className="quests-empty__title">No quests yet.</div>
        <div className="quests-empty__text">
          Play a Standard match and your daily &amp; weekly quests will appear here, earned just by playing to win.
        </div>
      </div>
    );
  else
    body = sections.map(({ key, title, resetAt }) =>
      groups[key].length === 0 ? null : (
        <section key={key} className={`quests-section quests-section--${key}`}>
          <header className="quests-section__head">
            <h3>{title}</h3>
            <span className="quests-section__reset">Resets in {resetText(Number(resetAt) || 0, now)}</span>
          </header>
          <ul className="quests-list">
            {groups[key].map((quest) => (
              <QuestRow key={quest.questId} quest={rowOf(quest)} claiming={quest.questId in claiming} onClaim={begin} />
            ))}
          </ul>
        </section>
      ),
    );

  return (
    <div className="quests-backdrop" onClick={onClose}>
      <div
        ref={panel}
        className="quests-panel"
        role="dialog"
        aria-modal="true"
        aria-label="Quests"
        tabIndex={-1}
        onClick={(event) => event.stopPropagation()}
        onKeyDown={trapTab}
      >
        <header className="quests-panel__head">
          <h2 className="quests-panel__title">
            <Trophy aria-hidden="true" /> Quests
          </h2>
          {typeof shownBalance === "number" && (
            <span className="quests-balance">
              <EssenceIcon />
              <span key={effect ? "counting" : "held"} ref={balance} className="quests-balance__value">
                {shownBalance.toLocaleString()}
              </span>
            </span>
          )}
          <button type="button" className="quests-panel__close" aria-label="Close" onClick={onClose}>
            <X aria-hidden="true" />
          </button>
        </header>
        {state.claimError === "auth" && (
          <div className="quests-alert" role="alert">
            {AUTH_ALERT}
          </div>
        )}
        {loaded && builtIn && (
          <div className="quests-built-in" role="note">
            <strong>{BUILT_IN_TITLE}.</strong> {builtInText(isAuthenticated, isUnreachable(backend))}
          </div>
        )}
        <div className="quests-panel__body">{body}</div>
        <footer className="quests-panel__foot">
          Quests track automatically from your finished matches. No need to change how you play.
        </footer>
      </div>
      {effect && (
        <div ref={layer} className="claim-layer" onClick={(event) => event.stopPropagation()}>
          <ClaimEffectCard effect={effect} pupil={pupil} />
        </div>
      )}
    </div>
  );
}
