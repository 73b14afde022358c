// What the page shows once a match starts, with one sample enemy row built
// from fixed data: a five-win streak and the tags it earns.
import type { Hero } from "../../services/catalog";
import type { PlayerData, RecentResult } from "../../services/types";
import { LobbyPlayerRow } from "./LobbyPlayerRow";
import type { LobbyRow } from "./roster";

const SAMPLE_ROW: LobbyRow = {
  player_name: "Sample player",
  steam_id: null,
  team_name: "Hidden King",
  slot: 0,
  is_local: false,
  hero_id: 1,
  hero_name: "Infernus",
  kills: 0,
  deaths: 0,
  assist: 0,
  hero_damage: 0,
  object_damage: 0,
  souls: 0,
};

const SAMPLE_PROFILE: PlayerData = {
  accountId: "0",
  name: "Sample player",
  avatarUrl: null,
  estimatedRankNumber: 73,
  ppScore: 5800,
  calibrationMatches: 200,
  valveRankNumber: null,
  valveFlatProgress: null,
  valveCalibrationGamesLeft: null,
  winRate: 56,
  totalMatches: 1234,
  avgKills: 8.4,
  avgDeaths: 4.2,
  avgAssists: 9.1,
  kdaRatio: 4.9,
  accuracyPercentage: 64,
  killParticipationPercentage: 52,
  playstyleScores: null,
  mostPlayedHeroes: [{ heroId: 1, matches: 760, winRate: 60 }],
  heroId: 1,
  heroMatches: 340,
  heroWinRate: "58",
  heroEstimatedRankNumber: 75,
  heroCalibrationMatches: 200,
  fetchedAt: 0,
};

// Newest first: five wins, then a loss.
const SAMPLE_RECENT: RecentResult[] = [true, true, true, true, true, false].map((win, i) => ({ win, startTime: 6 - i }));

export function LobbyExplainer({ phase, heroesById }: { phase: string | null; heroesById: Readonly<Record<number, Hero>> }) {
  return (
    <section className="lobby-explainer">
      <div className="lobby-eyebrow">When you're in a match</div>
      <h3 className="lobby-title">Live team scouting</h3>
      <p className="lobby-text">
        Once the match starts, every player's rank, win rates and live item build shows here, with key enemy items highlighted.
      </p>
      {phase && <span className="lobby-explainer__phase">{phase}</span>}
      <div className="lobby-explainer__sample lobby-team--sapphire">
        <span className="lobby-explainer__tag">Example enemy row</span>
        <LobbyPlayerRow
          row={SAMPLE_ROW}
          profile={SAMPLE_PROFILE}
          heroesById={heroesById}
          isLocal={false}
          recent={SAMPLE_RECENT}
          heroesHidden={false}
        />
      </div>
    </section>
  );
}
