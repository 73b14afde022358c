// What the post-match verdict shows, built from the backend's replies.
export interface VerdictHero {
  id: number;
  name: string;
  // The catalogue's class name without "hero_".
  slug: string;
  // Six hex digits as the catalogue gives them (with or without "#").
  styleColor: string | null;
  // "rgb(r, g, b)".
  uiColor: string | null;
  gloatUrl: string | null;
  backdropUrl: string | null;
}

export interface VerdictStat {
  key: string;
  label: string;
  numeric: number;
  compact: boolean;
  lowerIsBetter: boolean;
  teamPlace: number;
  overallPlace: number;
}

export interface PointsChange {
  // 2 for the PP era, 3 for the BP era.
  era: number;
  before: number;
  after: number;
  impact: number;
}

export interface AccountPoints extends PointsChange {
  performedAsPp: number;
  performedAsRankNumber: number | null;
}

export interface Calibration {
  matches: number;
  threshold: number;
  ppScore: number | null;
  rankNumber: number | null;
}

export interface VerdictResult {
  matchId: string;
  ppEra: number;
  accountId: string;
  playerName: string | null;
  hero: VerdictHero;
  won: boolean;
  durationSeconds: number | null;
  stats: VerdictStat[];
  teamSize: number;
  mvpScore: number;
  placement: { actual: number; lobbySize: number };
  pp: AccountPoints | null;
  heroPp: PointsChange | null;
  calibration: { account: Calibration | null; hero: Calibration | null };
}

// The five replies, each parsed JSON or null.
export interface VerdictReplies {
  match: unknown;
  breakdown: unknown;
  heroHistory: unknown;
  standing: unknown;
  heroStanding: unknown;
}
