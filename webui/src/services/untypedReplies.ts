// What the commands answer whose bodies do not declare a reply record yet, as
// the interface reads them. A command the program types takes its reply
// type from the generated command map instead, and its line here must go
// (generated/wrappers.ts does not compile while it stays). A command missing
// here answers Json.
import type { MatchRecord, Preferences } from "./types";
import type { ClipColumns } from "./types/clips";
import type { AccountCache, BackfillBansReply, BuildLabSurfaceReply, CachedMatch } from "./types/console";

export interface UntypedReplies {
  app_preferences_update: Partial<Preferences> | null;
  clip_list_compact: ClipColumns;
  cache_match_list: CachedMatch[] | null;
  cache_shared_objects: AccountCache | null;
  match_history_get: MatchRecord | null;
  match_history_list: MatchRecord[];
  match_history_list_played: MatchRecord[];
  match_history_get_by_status: MatchRecord[];
  match_history_get_for_player: MatchRecord[];
  match_history_get_pending: MatchRecord[];
  match_history_get_retryable: MatchRecord[];
  match_history_since: MatchRecord[];
  backfill_match_bans: BackfillBansReply;
  buildlab_surface: BuildLabSurfaceReply;
  cache_scan_account: AccountCache | null;
  cache_scan_matches: CachedMatch[] | null;
  hero_name_map: Record<string, string>;
}
