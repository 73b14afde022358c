// The mode label of a clip, as the saved-clip notices, the filters and the
// gallery's group headers show it: the game's mode names turned into the
// words players use.
import type { ClipItem } from "./clipItem";

const NORMAL_MATCH_MODES: Readonly<Record<string, string>> = {
  Unranked: "Standard",
  Ranked: "Ranked",
  PrivateLobby: "Private Lobby",
  CoopBot: "Co-op Bots",
  HeroLabs: "Hero Labs",
  NewPlayerPlacement: "Placement",
};

const GAME_MODES: Readonly<Record<string, string>> = {
  Normal: "Standard",
  StreetBrawl: "Street Brawl",
};

const present = (value: unknown) => value !== undefined && value !== null;

function modeName(gameMode: unknown): string {
  if (typeof gameMode === "object" && gameMode !== null) {
    const named = gameMode as Record<string, unknown>;
    const name = [named.game_mode, named.match_mode, named.name].find(present);
    return name === undefined ? "Unknown" : String(name);
  }
  return String(gameMode);
}

export function modeLabel(clip: Pick<ClipItem, "gameMode" | "matchMode">): string | null {
  if (!present(clip.gameMode) || clip.gameMode === "") return null;
  const mode = modeName(clip.gameMode);
  if (mode === "Normal" && typeof clip.matchMode === "string" && Object.hasOwn(NORMAL_MATCH_MODES, clip.matchMode))
    return NORMAL_MATCH_MODES[clip.matchMode];
  return Object.hasOwn(GAME_MODES, mode) ? GAME_MODES[mode] : mode;
}
