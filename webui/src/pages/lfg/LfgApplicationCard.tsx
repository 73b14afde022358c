// One application to the hosted party, as the host sees it. When the
// applicant signed in with one account and plays on another, the game
// account is the face and the signed-in one the footnote.
import { useState } from "react";

import { StyledButton } from "../../components";
import { serviceImageUrl, serviceNumber, serviceText } from "../../services/stores/serviceText";
import type { LfgApplication } from "../../services/types/lfg";
import { SelectedHeroesDisplay } from "./heroChoices";
import { choicesOf } from "./lfgText";
import { RankBadge, rankName } from "./ranking";

function Avatar({ url }: { url: unknown }) {
  const [failed, setFailed] = useState(false);
  const src = serviceImageUrl(url);
  if (!src || failed) return <span className="lfg-avatar lfg-avatar--none" aria-hidden="true" />;
  return <img className="lfg-avatar" src={src} alt="" onError={() => setFailed(true)} />;
}

export function applicationIdentity(application: LfgApplication) {
  const gameAccount = serviceText(application.applicantGameAccountId);
  const usesGameAccount = gameAccount !== null && gameAccount !== serviceText(application.applicantAccountId);
  if (usesGameAccount)
    return {
      name: serviceText(application.applicantGameName, "Unknown"),
      avatar: application.applicantGameAvatarUrl,
      rank: serviceNumber(application.applicantGameRankNumber),
      signedInAs: serviceText(application.applicantName, "Unknown"),
    };
  return {
    name: serviceText(application.applicantName, "Unknown"),
    avatar: application.applicantAvatarUrl,
    rank: serviceNumber(application.applicantRankNumber),
    signedInAs: null,
  };
}

interface LfgApplicationCardProps {
  application: LfgApplication;
  onAccept: () => void;
  onReject: () => void;
}

export function LfgApplicationCard({ application, onAccept, onReject }: LfgApplicationCardProps) {
  const identity = applicationIdentity(application);
  const rejections = serviceNumber(application.rejectionCount) ?? 0;
  return (
    <article className="lfg-application">
      <div className="lfg-application__who">
        <Avatar url={identity.avatar} />
        <div className="lfg-application__names">
          <span className="lfg-application__name">{identity.name}</span>
          {identity.signedInAs !== null && (
            <span className="lfg-application__signed-in">Signed in as {identity.signedInAs}</span>
          )}
        </div>
      </div>
      <div className="lfg-application__rank">
        <RankBadge rankNumber={identity.rank} height={3} />
        <span>{identity.rank !== null && identity.rank >= 11 ? rankName(identity.rank) : "Unranked"}</span>
      </div>
      <SelectedHeroesDisplay heroes={choicesOf(application.heroes)} max={3} />
      {rejections > 0 && <p className="lfg-application__warning">Previously rejected ({rejections}x)</p>}
      <div className="lfg-application__actions">
        <StyledButton variant="danger" onClick={onReject}>
          Reject
        </StyledButton>
        <StyledButton variant="primary" onClick={onAccept}>
          Accept
        </StyledButton>
      </div>
    </article>
  );
}
