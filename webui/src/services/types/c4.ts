// The board game's document, pushed as `c4` and answered by `c4_get_state`,
// is the program's record (generated/types.ts). `gameState` and the entries
// of `activeGames` are the game service's objects as it sent them.
import type { C4Document } from "../generated/types";

export type { C4Document } from "../generated/types";

export type C4ActiveGame = C4Document["activeGames"][number];
