// The rank names, rank badges and player data the party finder shows are the
// interface's shared ones; the pages import them from here so the party
// finder's few needs stay listed in one place.
export { PlayerRankBadge, RankBadge } from "../../components";
export { readPlayerData } from "../../services/players";
export { rankForDisplay } from "../../services/rankDisplay";
export { rankName } from "../../services/ranks";
export type { PlayerData as RankedPlayer } from "../../services/types";
