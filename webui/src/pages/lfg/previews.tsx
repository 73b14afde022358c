// The preview cards at the top of the party finder's control panel: how
// hosts see the player (Find), how the listing will look (Create), and the
// party the player hosts or has joined.
import { StyledButton } from "../../components";
import { serviceNumber, serviceText } from "../../services/stores/serviceText";
import type { HeroChoice, LfgOwnApplication, LfgParty, LfgPartyMember } from "../../services/types/lfg";
import { PreviewHeroBoxes } from "./heroChoices";
import { formRangeText, MAX_SHOWN_SLOTS, partyKey, partyRangeText, regionName, statusLabel } from "./lfgText";
import { PlayerRankBadge, RankBadge, rankForDisplay, rankName, type RankedPlayer } from "./ranking";

export function Detail({ label, value, valueClassName }: { label: string; value: string; valueClassName?: string }) {
  return (
    <div className="lfg-detail">
      <span className="lfg-detail__label">{label}</span>
      <span className={valueClassName ? `lfg-detail__value ${valueClassName}` : "lfg-detail__value"}>{value}</span>
    </div>
  );
}

function PreviewHeader({ title, subtitle }: { title: string; subtitle: string }) {
  return (
    <div className="lfg-preview__header">
      <span className="lfg-preview__title">{title}</span>
      <span className="lfg-preview__subtitle">{subtitle}</span>
    </div>
  );
}

export const RANK_NOT_AVAILABLE = "Rank not available";

// `unread`: the player's profile could not be read, so the rank is not
// known (not "Unranked"); the name is then the one held with the sign-in.
function PlayerIdentity({ player, unread = false, fallbackName }: { player: RankedPlayer | null; unread?: boolean; fallbackName: string }) {
  const rank = rankForDisplay(player);
  const name = serviceText(player?.name, fallbackName);
  let rankText = rank !== null && rank >= 11 ? rankName(rank) : "Unranked";
  if (unread && !player) rankText = RANK_NOT_AVAILABLE;
  return (
    <div className="lfg-identity">
      <PlayerRankBadge player={player} height={3.6} showScore={false} unavailable={unread} />
      <div className="lfg-identity__text">
        <span className="lfg-identity__name">{name}</span>
        <span className="lfg-identity__rank">{rankText}</span>
      </div>
    </div>
  );
}

interface ProfilePreviewProps {
  loading: boolean;
  player: RankedPlayer | null;
  unread?: boolean;
  playerName?: string | null;
  heroes: HeroChoice[];
  region: string | null;
  rankMin: number;
  rankMax: number;
  onOpenHeroes: () => void;
  disabled?: boolean;
}

export function ProfilePreview({ loading, player, unread, playerName, heroes, region, rankMin, rankMax, onOpenHeroes, disabled }: ProfilePreviewProps) {
  if (loading) return <div className="lfg-preview lfg-preview--loading">Loading profile...</div>;
  return (
    <div className="lfg-preview">
      <PreviewHeader title="Your Profile" subtitle="How hosts see you" />
      <PlayerIdentity player={player} unread={unread} fallbackName={playerName ?? "Unknown"} />
      <PreviewHeroBoxes heroes={heroes} onOpen={onOpenHeroes} disabled={disabled} />
      <div className="lfg-details">
        <Detail label="Region" value={region === null ? "All" : regionName(region)} />
        <Detail label="Rank Range" value={formRangeText(rankMin, rankMax)} />
      </div>
    </div>
  );
}

interface PartyPreviewProps {
  player: RankedPlayer | null;
  unread?: boolean;
  playerName?: string | null;
  heroes: HeroChoice[];
  region: string;
  rankMin: number;
  rankMax: number;
  slotsNeeded: number;
  slotsFilled: number;
  onOpenHeroes: () => void;
  disabled?: boolean;
}

export function PartyPreview({ player, unread, playerName, heroes, region, rankMin, rankMax, slotsNeeded, slotsFilled, onOpenHeroes, disabled }: PartyPreviewProps) {
  return (
    <div className="lfg-preview">
      <PreviewHeader title="Party Preview" subtitle="How your listing appears" />
      <PlayerIdentity player={player} unread={unread} fallbackName={playerName ?? "You"} />
      <PreviewHeroBoxes heroes={heroes} onOpen={onOpenHeroes} disabled={disabled} />
      <div className="lfg-details">
        <Detail label="Region" value={regionName(region)} />
        <Detail label="Rank Range" value={formRangeText(rankMin, rankMax)} />
        <Detail label="Empty Slots" value={String(slotsNeeded - slotsFilled)} />
      </div>
    </div>
  );
}

interface MyPartyViewProps {
  party: LfgParty;
  hosted: boolean;
  myApplications: Record<string, LfgOwnApplication>;
  acceptedPartyCode: unknown;
  onClose: () => void;
  onLeave: () => void;
}

export function acceptedMembers(party: LfgParty): LfgPartyMember[] {
  return Array.isArray(party.acceptedMembers)
    ? (party.acceptedMembers.filter((m) => typeof m === "object" && m !== null) as LfgPartyMember[]).slice(0, MAX_SHOWN_SLOTS)
    : [];
}

export function MyPartyView({ party, hosted, myApplications, acceptedPartyCode, onClose, onLeave }: MyPartyViewProps) {
  const accepted = acceptedMembers(party);
  const emptyRows = Math.min(MAX_SHOWN_SLOTS, Math.max(0, Math.trunc(serviceNumber(party.slotsNeeded) ?? 0) - accepted.length));
  const status = statusLabel(party.status);
  const code = hosted
    ? null
    : (serviceText(myApplications[partyKey(party.partyId)]?.partyCode) ?? serviceText(acceptedPartyCode));
  return (
    <div className="lfg-preview lfg-my-party">
      <div className="lfg-preview__header">
        <span className="lfg-preview__title">Your Party</span>
        {status && <span className="lfg-status-badge">{status}</span>}
      </div>
      <ul className="lfg-members">
        <li className="lfg-member lfg-member--host">
          <RankBadge rankNumber={serviceNumber(party.ownerRankNumber)} height={2.4} />
          <span className="lfg-member__name">{serviceText(party.ownerName, "Unknown")}</span>
          <span className="lfg-member__role">Host</span>
        </li>
        {accepted.map((member, index) => (
          <li key={serviceText(member.accountId) ?? `member-${index}`} className="lfg-member">
            <RankBadge rankNumber={serviceNumber(member.rankNumber)} height={2.4} />
            <span className="lfg-member__name">{serviceText(member.name, "Player")}</span>
          </li>
        ))}
        {Array.from({ length: emptyRows }, (_, index) => (
          <li key={`empty-${index}`} className="lfg-member lfg-member--empty">
            Empty slot
          </li>
        ))}
      </ul>
      <div className="lfg-details">
        <Detail label="Region" value={regionName(party.region)} />
        <Detail label="Rank Range" value={partyRangeText(party)} />
        {code !== null && <Detail label="Party Code" value={code} />}
      </div>
      {hosted ? (
        <StyledButton variant="danger" onClick={onClose}>
          Close Party
        </StyledButton>
      ) : (
        <StyledButton onClick={onLeave}>Leave Party</StyledButton>
      )}
    </div>
  );
}
