// The right-hand end of the header: the sign-in button or the signed-in
// player, then the quests, ingestion, settings and sign-out buttons.
import { History, Settings, Trophy } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useLocation, useNavigate } from "react-router";

import { questStore, useQuestCounts } from "../pages/quests/questStore";
import { useAccount } from "../services/account";
import { openExternal } from "../services/commands";
import { SITE_ORIGIN } from "../services/hosts";
import { usePlayerName } from "../services/playerName";
import { canLeave } from "../services/leaveGuard";
import { SteamSignInButton } from "../components/SteamSignInButton";
import { ACCOUNT_SECTION_CLASS } from "../services/navigation";

export function profileUrl(accountId: unknown): string | null {
  const id = typeof accountId === "string" ? accountId : "";
  return /^\d+$/.test(id) && SITE_ORIGIN ? `${SITE_ORIGIN}/profile/${id}` : null;
}

function SignOutIcon() {
  return (
    <svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" strokeWidth="2"
      strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4" />
      <path d="m16 17 5-5-5-5" />
      <path d="M21 12H9" />
    </svg>
  );
}

function Avatar({ url, name }: { url: unknown; name: string | null }) {
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [url]);
  const usable = typeof url === "string" && /^https?:\/\//i.test(url) && !failed;
  if (!usable) return url ? <span className="account-section__avatar account-section__avatar--blank" /> : null;
  return <img className="account-section__avatar" src={url} alt={name || "User"} onError={() => setFailed(true)} />;
}

function QuestsButton({ onOpen, accountKey }: { onOpen: () => void; accountKey: string }) {
  const { claimable } = useQuestCounts();
  const seenAccount = useRef<string | null>(null);
  useEffect(() => {
    void questStore.start();
  }, []);
  // Another account (a sign-in, a sign-out) has other quests.
  useEffect(() => {
    if (seenAccount.current !== null && seenAccount.current !== accountKey) void questStore.refresh();
    seenAccount.current = accountKey;
  }, [accountKey]);
  return (
    <button
      type="button"
      className={claimable > 0 ? "account-section__button account-section__quests has-claimable" : "account-section__button account-section__quests"}
      aria-label="Quests"
      title="Quests"
      onClick={onOpen}
    >
      <Trophy aria-hidden="true" />
      {claimable > 0 && (
        <span className="account-section__marker" aria-hidden="true">
          !
        </span>
      )}
    </button>
  );
}

export function AccountSection({ onOpenQuests }: { onOpenQuests: () => void }) {
  const { isAuthenticated, user, loading, logout } = useAccount();
  const playerName = usePlayerName();
  const location = useLocation();
  const navigate = useNavigate();
  const goTo = async (path: string) => {
    if (await canLeave()) navigate(path);
  };

  if (loading)
    return (
      <div className={`${ACCOUNT_SECTION_CLASS} ${ACCOUNT_SECTION_CLASS}--loading`}>
        <span className="account-section__placeholder">Loading...</span>
      </div>
    );

  const name = playerName;
  const profile = profileUrl(user?.accountId);
  const buttons = (
    <>
      <QuestsButton onOpen={onOpenQuests} accountKey={isAuthenticated ? `in:${user?.accountId ?? ""}` : "out"} />
      <button
        type="button"
        className="account-section__button"
        aria-label="Match Ingestion"
        title="Match Ingestion"
        aria-current={location.pathname.startsWith("/ingest") ? "page" : undefined}
        onClick={() => void goTo("/ingest")}
      >
        <History aria-hidden="true" />
      </button>
      <button
        type="button"
        className={location.pathname.startsWith("/settings") ? "account-section__button active" : "account-section__button"}
        aria-label="Settings"
        title="Settings"
        aria-current={location.pathname.startsWith("/settings") ? "page" : undefined}
        onClick={() => void goTo("/settings")}
      >
        <Settings aria-hidden="true" />
      </button>
    </>
  );

  if (!isAuthenticated)
    return (
      <div className={ACCOUNT_SECTION_CLASS}>
        <SteamSignInButton />
        {buttons}
      </div>
    );

  return (
    <div className={ACCOUNT_SECTION_CLASS}>
      <button
        type="button"
        className="account-section__profile"
        title="Click to visit your profile on Quillmarsh"
        onClick={() => {
          if (profile) openExternal(profile).catch(() => {});
        }}
      >
        <Avatar url={user?.avatarUrl} name={name} />
        <span className="account-section__name">{name ?? "Player"}</span>
      </button>
      {buttons}
      <button
        type="button"
        className="account-section__button"
        aria-label="Sign out"
        title="Sign out"
        onClick={() => void logout()}
      >
        <SignOutIcon />
      </button>
    </div>
  );
}
