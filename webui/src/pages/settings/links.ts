// The addresses the settings page opens in the system browser: the
// product's community invite and pages of the product site.
import { isWebAddress } from "../../components/TitleBar";
import { openExternal } from "../../services/commands";
import { COMMUNITY_INVITE_URL, SITE_ORIGIN } from "../../services/hosts";

const ignore = () => {};

export function openCommunity(): void {
  if (isWebAddress(COMMUNITY_INVITE_URL)) openExternal(COMMUNITY_INVITE_URL).catch(ignore);
}

export function sitePageUrl(path: string): string | null {
  return SITE_ORIGIN ? `${SITE_ORIGIN}${path}` : null;
}

export function openSitePage(path: string): void {
  const url = sitePageUrl(path);
  if (url && isWebAddress(url)) openExternal(url).catch(ignore);
}
