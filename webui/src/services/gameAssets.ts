// Addresses on the public game-assets service: its API host (lists such as
// the rank list, read through the program's `http_get`) and its asset
// bucket (pictures and icons under "/assets-api-res/", which the web view
// loads itself). Every picture from here has a fallback of its own in the
// interface, so pages stay readable when the service cannot be reached.
import { GAME_ASSETS_BUCKET_ORIGIN, GAME_ASSETS_ORIGIN } from "./hosts";

// A URL on the service's API host; empty when the build names none.
export function gameAssetsApiUrl(path: string, origin = GAME_ASSETS_ORIGIN): string {
  return origin ? `${origin}${path}` : "";
}

// A picture on the asset bucket ("/assets-api-res/..."); empty when the
// build names no bucket, which the picture's fallback then covers.
export function gameAssetUrl(path: string, origin = GAME_ASSETS_BUCKET_ORIGIN): string {
  return origin ? `${origin}${path}` : "";
}

export const SOULS_ICON_PATH = "/assets-api-res/icons/icon_souls.svg";
