// The quest document the program answers and pushes with `quests` is its
// record (generated/types.ts): the members the page reads, typed, beside
// whatever else the backend sent.
export type { Quest, QuestState } from "../generated/types";
