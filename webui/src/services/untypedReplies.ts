// What the commands answer whose bodies do not declare a reply record yet, as
// the interface reads them. A command the program types takes its reply
// type from the generated command map instead, and its line here must go
// (generated/wrappers.ts does not compile while it stays). A command missing
// here answers Json.
import type { IngestCheckStatus, IngestMatchReply, IngestPageState } from "./commands";
import type { LiveSnapshot, MatchRecord, MatchStats, Preferences, QuestState } from "./types";
import type { C4Document } from "./types/c4";
import type { ClipColumns } from "./types/clips";
import type { AccountCache, BackfillBansReply, BackfillPathsReply, BuildLabSurfaceReply, CachedMatch, WalkReport } from "./types/console";
import type { LfgDocument } from "./types/lfg";

export interface UntypedReplies {
  app_preferences_update: Partial<Preferences> | null;
  clip_list_compact: ClipColumns;
  cache_match_list: CachedMatch[] | null;
  cache_shared_objects: AccountCache | null;
  match_history_delete: boolean;
  match_history_get: MatchRecord | null;
  match_history_list: MatchRecord[];
  match_history_list_played: MatchRecord[];
  match_history_stats: MatchStats;
  ingest_retry: IngestMatchReply;
  backfill_match_bans: BackfillBansReply;
  backfill_match_paths: BackfillPathsReply;
  buildlab_surface: BuildLabSurfaceReply;
  cache_scan_account: AccountCache | null;
  cache_scan_matches: CachedMatch[] | null;
  get_live: LiveSnapshot;
  hero_name_map: Record<string, string>;
  ingest_check_all: IngestCheckStatus;
  ingest_check_get: IngestCheckStatus;
  ingest_mark_unavailable: boolean;
  ingest_match: IngestMatchReply;
  ingest_page_state: IngestPageState;
  walk_now: WalkReport;
  c4_get_state: C4Document;
  lfg_get_state: LfgDocument;
  quest_claim: QuestState;
  quests_get_state: QuestState;
  quests_refresh: QuestState;
}
