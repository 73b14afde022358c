// What the reader's maintenance commands answer, as the developer console
// reads them. Addresses arrive as decimal text (64-bit values keep every
// digit that way) or, from older builds, as numbers.
export type Address = string | number;

export interface ReaderGlobal {
  name: string;
  address?: Address | null;
  resolved?: boolean;
  note?: string | null;
}

export interface HeroSelection {
  hero_id: number;
  priority?: number | null;
}

export interface PartyMember {
  account_id?: number | string;
  persona_name?: string | null;
  team?: number | null;
  player_type?: number | null;
  is_ready?: boolean;
  low_priority_games_remaining?: unknown;
  hero_roster?: { hero_selections?: HeroSelection[]; banned_heroes?: number[] } | null;
  [field: string]: unknown;
}

export interface PartyDetails {
  members?: PartyMember[];
  private_lobby_settings?: Record<string, unknown> | null;
  invites?: unknown[];
  left_members?: unknown[];
  is_private_lobby?: boolean;
  [field: string]: unknown;
}

// The account cache (`cache_shared_objects`, `cache_scan_account`).
export interface AccountCache {
  local_account_id?: number | string | null;
  account?: { ranked_badge_level?: number | null; [field: string]: unknown } | null;
  [field: string]: unknown;
}

// One entry of the match index (`cache_match_list`, `cache_scan_matches`).
export interface CachedMatch {
  match_id: string;
  game_mode?: number | null;
  players?: { account_id?: number | string; hero_id?: number }[];
  salts?: { cluster?: unknown; metadata_salt?: unknown; replay_salt?: unknown } | null;
  paths_present?: boolean;
  bans?: number[];
  [field: string]: unknown;
}

// The explorer's rows, the schema search's hits, the field recorder's status
// and the party and lobby replies are the program's own records.
export type {
  ArrayRow,
  EntityRef,
  ExplorerField as InspectedField,
  ExplorerNode as FieldNode,
  LobbyReply,
  PartyReply,
  RecordingStatus,
  SchemaSearchHit as SchemaHit,
} from "../generated/types";

// The program declares it (generated/types.ts).
export type { BackfillPathsReply } from "../generated/types";

export interface BackfillBansReply {
  attempted?: boolean;
  note?: string | null;
  [field: string]: unknown;
}

// The build-lab surface of one player (`buildlab_surface`): the computed
// stats with their breakdown, what each source provides, and per ability
// the computed tooltip values.
export interface Contribution {
  source: string;
  value: number;
  kind?: string;
  resolvedFlat?: number;
}
export interface Provided {
  value?: unknown;
  label?: string;
  scales?: boolean;
  conditional?: boolean;
  active?: boolean;
}
export interface ResolvedSource {
  name?: string;
  provided?: Provided[];
}
export interface BuildMod {
  source: string;
  name?: string;
  provided?: Provided[];
}
export interface AbilityStat {
  slot: number;
  class_name: string;
  name?: string;
  level?: number;
  active?: boolean;
  t1Earned?: boolean;
  t2Earned?: boolean;
  t3Earned?: boolean;
  display?: Record<string, DisplayValues>;
}
export interface DisplayValues {
  originalBaseValue?: unknown;
  valueAfterTierMods?: unknown;
  statScaleAfterTierMods?: unknown;
  finalValue?: unknown;
}

export interface Surface {
  stats: Record<string, number>;
  breakdown: Record<string, Contribution[]>;
  resolved: Record<string, ResolvedSource>;
  buildMods: BuildMod[];
  statues: { statKey: string; value: number }[];
  itemStats: unknown[];
  abilityStats: AbilityStat[];
}

// A reply with `error` ("catalog not loaded", "no such player") carries no
// surface.
export type BuildLabSurfaceReply = Partial<Surface> & { error?: string; slot?: number };
