// The product's addresses as the program's build configured them. The build
// hands them to the interface as VITE_QM_* values; a build without them
// (a plain `vite build`) routes backend paths only.
const env = import.meta.env;

const text = (value: unknown): string => (typeof value === "string" ? value.trim() : "");
const withoutTrailingSlash = (value: string) => value.replace(/\/+$/, "");

// "https://" and the product site's domain, without a trailing slash.
export const SITE_ORIGIN = withoutTrailingSlash(text(env.VITE_QM_SITE_ORIGIN));
// Every backend path is appended to this.
export const API_BASE = SITE_ORIGIN ? `${SITE_ORIGIN}/api` : "";
// The bare domain of the public community statistics service.
export const COMMUNITY_DOMAIN = text(env.VITE_QM_COMMUNITY_DOMAIN).toLowerCase();
export const GAME_ASSETS_HOST = text(env.VITE_QM_GAME_ASSETS_HOST);
export const GAME_ASSETS_BUCKET_HOST = text(env.VITE_QM_GAME_ASSETS_BUCKET_HOST);
export const COMMUNITY_INVITE_URL = text(env.VITE_QM_COMMUNITY_INVITE_URL);
