// The product's addresses as the program's build configured them. The build
// hands them to the interface as VITE_QM_* values; a build without them
// (a plain `vite build`) routes backend paths only. Where the program's
// environment moved a service, the program names its place and that wins,
// so the page asks the same places the program does.
import { programHost } from "./bridge";

const env = import.meta.env;

const text = (value: unknown): string => (typeof value === "string" ? value.trim() : "");
const withoutTrailingSlash = (value: string) => value.replace(/\/+$/, "");

// "https://" and the product site's domain, without a trailing slash.
export const SITE_ORIGIN = programHost("siteOrigin") ?? withoutTrailingSlash(text(env.VITE_QM_SITE_ORIGIN));
// Every backend path is appended to this.
export const API_BASE = SITE_ORIGIN ? `${SITE_ORIGIN}/api` : "";
// The bare domain of the public community statistics service.
export const COMMUNITY_DOMAIN = text(env.VITE_QM_COMMUNITY_DOMAIN).toLowerCase();
const httpsOrigin = (host: string) => (host ? `https://${host}` : "");
// The public game-assets service: its lists, and its pictures.
export const GAME_ASSETS_ORIGIN = programHost("gameAssetsOrigin") ?? httpsOrigin(text(env.VITE_QM_GAME_ASSETS_HOST));
export const GAME_ASSETS_BUCKET_ORIGIN =
  programHost("gameAssetsBucketOrigin") ?? httpsOrigin(text(env.VITE_QM_GAME_ASSETS_BUCKET_HOST));
export const COMMUNITY_INVITE_URL = text(env.VITE_QM_COMMUNITY_INVITE_URL);
