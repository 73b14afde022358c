// The party finder's document, pushed as `lfg` and answered by
// `lfg_get_state`. Parties and applications are the party service's own
// JSON passed through unchanged, so every member is `unknown` until read.
export type ConnectionStatus = "disconnected" | "connecting" | "connected" | "error";

export type HeroPriority = "STANDARD" | "PRIORITY" | "HIGHEST";

export interface HeroChoice {
  heroId: number;
  priority: HeroPriority;
}

export interface LfgPartyMember {
  accountId?: unknown;
  name?: unknown;
  rankNumber?: unknown;
  heroes?: unknown;
  [field: string]: unknown;
}

export interface LfgParty {
  partyId?: unknown;
  region?: unknown;
  queueType?: unknown;
  slotsNeeded?: unknown;
  slotsFilled?: unknown;
  rankMin?: unknown;
  rankMax?: unknown;
  heroes?: unknown;
  ownerName?: unknown;
  ownerRankNumber?: unknown;
  acceptedMembers?: unknown;
  status?: unknown;
  [field: string]: unknown;
}

export interface LfgApplication {
  applicationId?: unknown;
  applicantAccountId?: unknown;
  applicantName?: unknown;
  applicantAvatarUrl?: unknown;
  applicantRankNumber?: unknown;
  applicantGameAccountId?: unknown;
  applicantGameName?: unknown;
  applicantGameAvatarUrl?: unknown;
  applicantGameRankNumber?: unknown;
  heroes?: unknown;
  rejectionCount?: unknown;
  [field: string]: unknown;
}

// The player's own application to one party, keyed by party id.
export interface LfgOwnApplication {
  status?: unknown;
  partyCode?: unknown;
  canReapply?: unknown;
  applicationId?: unknown;
  [field: string]: unknown;
}

export interface LfgDocument {
  connectionStatus: ConnectionStatus | string;
  myParty: LfgParty | null;
  joinedParty: LfgParty | null;
  pendingApplications: LfgApplication[];
  myApplications: Record<string, LfgOwnApplication>;
  acceptedPartyCode: unknown;
  parties: LfgParty[];
  totalPartyCount: number;
  currentPage: number;
  error: unknown;
  // Why the last connect failed and when the next try is due (ms).
  connectionError: string | null;
  nextAttemptAt: number | null;
}
