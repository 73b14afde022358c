export type { LiveItem, LiveMatchState, LivePlayer, LiveSnapshot } from "./liveSnapshot";
export type * from "./preferences";
export type { ReaderStatus } from "./readerStatus";
export type * from "./quests";
