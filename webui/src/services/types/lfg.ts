// The party finder's document, pushed as `lfg` and answered by
// `lfg_get_state`, is the program's record (generated/types.ts). Parties and
// applications are the party service's own objects passed through
// unchanged, so every member is `Json` until read.
import type { LfgDocument } from "../generated/types";

export type { LfgDocument } from "../generated/types";

export type HeroPriority = "STANDARD" | "PRIORITY" | "HIGHEST";

export interface HeroChoice {
  heroId: number;
  priority: HeroPriority;
}

export type LfgParty = NonNullable<LfgDocument["myParty"]>;
export type LfgApplication = LfgDocument["pendingApplications"][number];
// The player's own application to one party, keyed by party id.
export type LfgOwnApplication = LfgDocument["myApplications"][string];

// A member of a party's `acceptedMembers`, as the service sends it.
export interface LfgPartyMember {
  accountId?: unknown;
  name?: unknown;
  rankNumber?: unknown;
  heroes?: unknown;
  [field: string]: unknown;
}
