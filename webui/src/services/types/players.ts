// One player as the backend's profile and aggregate replies describe them,
// merged by the player data service. Profile fields are null when the reply
// lacks them (or, for the PP fields, holds 0 or an empty text).
export interface MostPlayedHero {
  heroId: number;
  matches: number;
  winRate: number;
}

export interface PlayerData {
  // 32-bit account id text.
  accountId: string;
  name: string | null;
  avatarUrl: string | null;
  // PP ladder rank number, score and calibration count.
  estimatedRankNumber: number | null;
  ppScore: number | null;
  calibrationMatches: number | null;
  // Valve ladder: null only when absent.
  valveRankNumber: number | null;
  valveFlatProgress: number | null;
  valveCalibrationGamesLeft: number | null;
  winRate: number | null;
  totalMatches: number | null;
  avgKills: number | null;
  avgDeaths: number | null;
  avgAssists: number | null;
  kdaRatio: number | null;
  // Fractions up to 1, or percentages.
  accuracyPercentage: number | null;
  killParticipationPercentage: number | null;
  // Playstyle name → score from 0 to 1.
  playstyleScores: Record<string, number> | null;
  mostPlayedHeroes: MostPlayedHero[] | null;
  // Present after a request for one hero.
  heroId?: number;
  heroMatches?: number | null;
  heroWinRate?: string | null;
  heroEstimatedRankNumber?: number | null;
  heroCalibrationMatches?: number | null;
  // The record on the hero asked for could not be read (never cached).
  heroUnread?: boolean;
  fetchedAt: number;
}

export interface RecentResult {
  win: boolean;
  startTime: number;
}
