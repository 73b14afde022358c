export type * from "./capture";
// The live document is the program's own record (generated/types.ts).
export type { LiveItem, LiveMatchState, LivePlayer, LiveSnapshot } from "../generated/types";
export type { MatchRecord, MatchStats, MatchStatus, MatchSummary } from "./matches";
export type { MostPlayedHero, PlayerData, RecentResult } from "./players";
export type * from "./preferences";
export type { ReaderStatus } from "./readerStatus";
export type * from "./quests";
