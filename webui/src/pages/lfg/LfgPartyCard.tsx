// One published party: its host and heroes, what the player can do about
// it (apply, or where their application stands), its details and its slots.
import type { MouseEvent } from "react";

import { StyledButton } from "../../components";
import { serviceNumber, serviceText } from "../../services/stores/serviceText";
import type { LfgOwnApplication, LfgParty } from "../../services/types/lfg";
import { SelectedHeroesDisplay } from "./heroChoices";
import { choicesOf, emptySlots, MAX_SHOWN_SLOTS, modeLabel, partyRangeText, regionName } from "./lfgText";
import { acceptedMembers, Detail } from "./previews";
import { RankBadge, rankName } from "./ranking";

function rankText(rank: number | null): string {
  return rank !== null && rank >= 11 ? rankName(rank) : "Unranked";
}

// Applied, Rejected and Full are real buttons that cannot be pressed.
const inert = () => {};

export const APPLY_OFFLINE_TITLE = "The party service cannot be reached: applying waits until it is back";

function PartyAction({ full, application, onApply, offline }: {
  full: boolean;
  application: LfgOwnApplication | undefined;
  onApply: () => void;
  offline: boolean;
}) {
  // The press stays on the button: the card beneath does not hear it.
  const apply = (event: MouseEvent) => {
    event.stopPropagation();
    onApply();
  };
  switch (application?.status) {
    case "ACCEPTED":
      return (
        <div className="lfg-card__accepted">
          <span className="lfg-card__accepted-label">Accepted</span>
          <span className="lfg-card__code">{serviceText(application.partyCode, "")}</span>
        </div>
      );
    case "PENDING":
      return (
        <StyledButton disabled onClick={inert}>
          Applied
        </StyledButton>
      );
    case "REJECTED":
      return application.canReapply === true ? (
        <StyledButton variant="primary" disabled={offline} title={offline ? APPLY_OFFLINE_TITLE : undefined} onClick={apply}>
          Reapply
        </StyledButton>
      ) : (
        <StyledButton disabled onClick={inert}>
          Rejected
        </StyledButton>
      );
    default:
      return full ? (
        <StyledButton disabled onClick={inert}>
          Full
        </StyledButton>
      ) : (
        <StyledButton variant="primary" disabled={offline} title={offline ? APPLY_OFFLINE_TITLE : undefined} onClick={apply}>
          Apply
        </StyledButton>
      );
  }
}

interface LfgPartyCardProps {
  party: LfgParty;
  application: LfgOwnApplication | undefined;
  onApply: (party: LfgParty) => void;
  // The list is kept from before the connection was lost.
  offline?: boolean;
}

export function LfgPartyCard({ party, application, onApply, offline = false }: LfgPartyCardProps) {
  const empty = emptySlots(party);
  const full = empty <= 0;
  const slotCount = Math.max(1, Math.trunc(serviceNumber(party.slotsNeeded) || 1));
  const members = acceptedMembers(party);
  const ownerRank = serviceNumber(party.ownerRankNumber);
  return (
    <article className={full ? "lfg-card is-full" : "lfg-card"} data-party-id={serviceText(party.partyId) ?? undefined}>
      <div className="lfg-card__owner">
        <RankBadge rankNumber={ownerRank} height={3.6} />
        <div className="lfg-card__owner-text">
          <span className="lfg-card__owner-name">{serviceText(party.ownerName, "Unknown")}</span>
          <span className="lfg-card__owner-rank">{rankText(ownerRank)}</span>
        </div>
        <SelectedHeroesDisplay heroes={choicesOf(party.heroes)} max={3} />
        <div className="lfg-card__action">
          <PartyAction full={full} application={application} onApply={() => onApply(party)} offline={offline} />
        </div>
      </div>
      <div className="lfg-details lfg-card__details">
        <Detail label="Region" value={regionName(party.region)} />
        <Detail label="Rank Range" value={partyRangeText(party)} />
        <Detail label="Mode" value={modeLabel(party.queueType)} />
        <Detail label="Empty Slots" value={String(Math.max(0, empty))} valueClassName={full ? "lfg-card__empty is-full" : "lfg-card__empty"} />
      </div>
      <ul className="lfg-card__slots">
        {Array.from({ length: Math.min(slotCount, MAX_SHOWN_SLOTS) }, (_, index) => {
          const member = members[index];
          if (!member)
            return (
              <li key={index} className="lfg-slot lfg-slot--empty">
                Empty
              </li>
            );
          return (
            <li key={index} className="lfg-slot">
              <RankBadge rankNumber={serviceNumber(member.rankNumber)} height={2.4} />
              <span className="lfg-slot__name">{serviceText(member.name, "Player")}</span>
              <SelectedHeroesDisplay heroes={choicesOf(member.heroes)} max={3} />
            </li>
          );
        })}
      </ul>
    </article>
  );
}
