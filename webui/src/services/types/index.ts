export type * from "./capture";
export type { LiveItem, LiveMatchState, LivePlayer, LiveSnapshot } from "./liveSnapshot";
export type { MatchRecord, MatchStats, MatchStatus, MatchSummary } from "./matches";
export type { MostPlayedHero, PlayerData, RecentResult } from "./players";
export type * from "./preferences";
export type { ReaderStatus } from "./readerStatus";
export type * from "./quests";
