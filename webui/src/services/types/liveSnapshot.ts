// The live game state the `live` event pushes and `get_live` answers. Only
// the fields the interface reads are typed; the rest pass through.
export interface LiveMatchState {
  game_phase?: string | null;
  game_mode?: string | null;
  match_mode?: string | null;
  // Decimal text, "0" for none.
  match_id?: string;
  clock?: number | null;
  paused?: boolean;
  [field: string]: unknown;
}

export interface LiveItem {
  // The item's class name.
  name: string;
  [field: string]: unknown;
}

export interface LivePlayer {
  slot: number;
  team: number;
  team_name?: string;
  is_local?: boolean;
  hero_id?: number;
  display_hero_id?: number;
  hero_name?: string;
  name?: string;
  // Empty for bots.
  steam_id?: string;
  alive?: boolean;
  health?: number;
  max_health?: number;
  level?: number;
  kills?: number;
  deaths?: number;
  assists?: number;
  net_worth?: number;
  items?: LiveItem[];
  [field: string]: unknown;
}

export interface LiveSnapshot {
  seq?: number;
  v?: unknown;
  attached?: boolean;
  in_match?: boolean;
  note?: string;
  spectating?: boolean;
  walkers?: unknown;
  match_state?: LiveMatchState | null;
  players?: LivePlayer[];
  [field: string]: unknown;
}
