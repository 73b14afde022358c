// The address a clip's video or an audio track plays from. The web view's
// media engine reads only http, https and blob addresses, so the program
// serves local media over loopback HTTP as well as through the shell's
// local-media scheme; it names that base once a run (`media_base_url`).
// Only a loopback base is taken: the media element never gets an outside
// address. Without one, the shell's local-media address is used.
import { fileUrl } from "../../../services/bridge";
import { mediaBaseUrl } from "../../../services/commands";

const LOOPBACK_BASE = /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]+$/;

export class MediaUrlResolver {
  private asked: Promise<void> | null = null;
  private base: string | null = null;

  // Resolves once the program has answered (or failed to, which counts as
  // no base).
  ready(): Promise<void> {
    this.asked ??= mediaBaseUrl().then(
      (base) => {
        this.base = typeof base === "string" && LOOPBACK_BASE.test(base) ? base : null;
      },
      () => {
        this.base = null;
      },
    );
    return this.asked;
  }

  url(path: unknown): string | null {
    if (typeof path !== "string" || path === "") return null;
    if (this.base !== null) return `${this.base}/${encodeURIComponent(path)}`;
    try {
      return fileUrl(path);
    } catch {
      return null;
    }
  }
}

export const mediaUrls = new MediaUrlResolver();
