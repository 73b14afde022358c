// Generated from the program's command and event tables by the build (qm_interface_files).
// Do not edit: change the declaration in C++, then run scripts/refresh-interface.
// The records the program's commands and events read and write, from their codecs.
import type { Json } from "../bridge";

export interface AppMode {
  ingest: boolean;
  version: string;
}

export interface ArrayRow {
  index: number;
  addr: string;
  raw: string;
  i32: number;
  u32: number;
  f32: string;
}

export interface AudioConfig {
  mode: AudioMode;
  mic: boolean;
  discord: boolean;
  extras: ExtraSource[];
  micFilters: MicFilter[];
  micDevice: string | null;
}

export interface AudioInputDevice {
  id: string;
  name: string;
}

export type AudioMode = "game" | "desktop";

export interface AudioProcessList {
  processes: string[][];
  discord_running: boolean;
}

export interface AuthState {
  isAuthenticated: boolean;
  accountId?: Json;
  profile?: Json;
  degraded?: boolean;
  error?: string;
}

export interface BackfillPathsReply {
  backfilled: boolean;
}

export interface C4Document {
  connectionStatus: string;
  gameCode: string | null;
  gameState: Record<string, Json> | null;
  myPlayerNumber: number | null;
  isMyTurn: boolean;
  isWaiting: boolean;
  isGameOver: boolean;
  isInGame: boolean;
  mySwapRequested: boolean;
  opponentSwapRequested: boolean;
  gameBoard: number[][] | null;
  playerTurn: number;
  lastMove: C4Move | null;
  player1HeroId: number;
  player2HeroId: number;
  isPersistentGame: boolean;
  lastMoveTimestamp: number | null;
  isRankedGame: boolean;
  expiresAt: number | null;
  player1Rating: Json;
  player2Rating: Json;
  isInRankedQueue: boolean;
  queuePosition: Json;
  rankedMatchId: Json;
  rankedOpponent: Json;
  rankedGameResult: C4RankedResult | null;
  activeGames: (Record<string, Json>)[];
  activeGameCount: number;
  canStartNewGame: boolean;
  connectionError: string | null;
  nextAttemptAt: number | null;
}

export interface C4Move {
  row: number;
  col: number;
}

export interface C4RankedResult {
  winner: Json;
  yourRatingChange: Json;
  yourNewRating: Json;
  opponentRatingChange: Json;
  opponentNewRating: Json;
}

export interface CaptureCapabilities {
  resolution: boolean;
  fps: boolean;
  rateControl: boolean;
  encoderSpeed: boolean;
  encoderChoice: boolean;
  wideMode: boolean;
  monitorPick: boolean;
  recorder: string;
}

export interface CaptureMonitor {
  name: string;
  width: number;
  height: number;
}

export interface CaptureStatus {
  running: boolean;
  clip_dir: string;
  last_error: string | null;
  encoder: string | null;
  hardware_encoder: boolean;
  recording: boolean;
  mic_testing: boolean;
}

export interface ClipAudioTrack {
  index: number;
  label: string;
  path: string;
}

export interface ClipAudioTracks {
  labels: string[];
  tracks: ClipAudioTrack[];
}

export interface ClipEventMarker {
  type: string;
  timestamp: number;
}

export interface ClipRecord {
  id: number;
  match_id: string | null;
  hero_id: number | null;
  event_type: string;
  timestamp: number;
  file_path: string;
  duration_s: number | null;
  game_mode: string | null;
  thumbnail_path: string | null;
  events: ClipEventMarker[] | null;
  created_at: number;
  file_size_bytes: number | null;
  impact_score: number | null;
  impact_breakdown?: ScoreBreakdown;
  pinned: boolean;
  title: string | null;
  width: number | null;
  height: number | null;
  fps: number | null;
  match_offset_s: number | null;
  match_mode: string | null;
  audio_tracks: string[] | null;
}

export interface DataFolderProblem {
  folder: string;
  reason: string;
}

export interface DiscordStatus {
  connected: boolean;
  enabled: boolean;
}

export interface DiskSpace {
  available_bytes: number;
  total_bytes: number;
}

export interface EditorProject {
  clips: EditorReelClip[];
  mixer?: MixerState;
}

export interface EditorReelClip {
  clipId: number;
  segments: EditorSegment[];
}

export interface EditorSegment {
  start: number;
  end: number;
}

export type EncoderSpeed = "speed" | "balanced" | "quality";

export type Enrichment = "salts" | "paths" | "bans";

export interface EntityRef {
  class: string;
  addr: string;
}

export interface ExplorerField {
  name: string;
  offset: number;
  type_name: string;
  value: string;
  raw: string;
  node: ExplorerNode | null;
  declared_in: string;
}

export interface ExplorerNode {
  kind: string;
  type_name: string;
  addr: string;
  count: number | null;
  elem_stride: number | null;
}

export interface ExportDone {
  jobId: string;
  outputPath: string;
}

export interface ExportFailed {
  jobId: string;
  error: string;
}

export interface ExportProgress {
  jobId: string;
  percent: number;
  stage: string;
}

export interface ExtraSource {
  label: string;
  exe: string;
}

export interface FriendEntry {
  account_id: number;
  steam_id: string;
  persona_name: string;
  kind: string;
  hero_name: string | null;
  minutes: number | null;
  raw_status: string;
}

export interface FriendsSnapshot {
  v: number;
  seq: number;
  attached: boolean;
  local_account_id: number;
  party: string[];
  friends: FriendEntry[];
  parked: boolean;
}

export interface HistoryProgress {
  accountId: string;
  total: number;
  newest: string | null;
  oldest: string | null;
  complete: boolean;
  pagesLoaded: number;
  lastFetchRows: number;
  mode: string;
  lastHarvestAt: number;
  awaitingEvidence: boolean;
}

export interface HistoryScanFailure {
  matchId: string;
  error: string;
}

export interface HistoryScanReply {
  skipped?: string;
  error?: string;
  ingested?: string[];
  fromQuillmarsh?: string[];
  alreadyTracked?: number;
  failed?: HistoryScanFailure[];
  scanSeconds?: number;
}

export interface IngestAccount {
  accountId: string;
  source: string;
  mismatch: boolean;
}

export interface IngestBrawlScore {
  us: number;
  them: number;
  avgRoundS: number;
}

export interface IngestCard {
  matchId: string;
  heroId: number;
  outcome: string;
  win: boolean;
  mode: string;
  matchMode: number;
  gameMode: number;
  startTime: number;
  durationS: number;
  brawl: IngestBrawlScore | null;
  kills: number;
  deaths: number;
  assists: number;
  netWorth: number;
  lowPri: boolean;
  status: string;
  stages: Json;
  mvpScore: number | null;
  globalRank: number | null;
  averageRank: number | null;
  page: number;
  slot: number;
  copied: boolean;
  awaitingGame: boolean;
}

export interface IngestCheckStatus {
  accountId: string;
  running: boolean;
  cancelled: boolean;
  total: number;
  done: number;
  found: number;
  ingested: number;
  needsAction: number;
  failed: number;
  startedAt: number;
  finishedAt: number;
}

export interface IngestCopyNext {
  copied: IngestCard | null;
  next: IngestCard | null;
  index: number;
  total: number;
}

export interface IngestCopyReply {
  matchId: string | null;
  index: number;
  total: number;
}

export interface IngestMatchReply {
  status: IngestMatchStatus;
}

export type IngestMatchStatus = "available" | "ingesting" | "needs_history_open" | "unknown_match";

export interface IngestPage {
  index: number;
  pages: number;
  filter: string | null;
  modes: string[] | null;
  total: number;
  cards: IngestCard[];
}

export interface IngestPageProgress {
  accountId: string;
  total: number;
  newest: string | null;
  oldest: string | null;
  complete: boolean;
  pagesLoaded: number;
  lastFetchRows: number;
  mode: string;
  lastHarvestAt: number;
  awaitingEvidence: boolean;
  backend: IngestSyncStatus;
  counts: IngestStatusCounts;
  canonTotal: number;
  gameLimited: boolean;
}

export interface IngestPageState {
  account: IngestAccount;
  progress: IngestPageProgress;
  page: IngestPage;
  selected: IngestCard | null;
  copyNext: IngestCopyNext | null;
  session: IngestSessionCounts;
  rateLimited: boolean;
}

export interface IngestSessionCounts {
  copied: number;
  awaiting: number;
  processing: number;
  ingested: number;
  failed: number;
}

export interface IngestStatusCounts {
  available: number;
  notIngested: number;
  waiting: number;
  ingesting: number;
  unavailable: number;
}

export interface IngestSyncStatus {
  accountId: string;
  total: number;
  added: number;
  syncedAt: number;
  ok: boolean;
  error: string | null;
  running: boolean;
  communityTotal: number;
  communityOk: boolean;
}

export interface LfgDocument {
  connectionStatus: string;
  myParty: Record<string, Json> | null;
  joinedParty: Record<string, Json> | null;
  pendingApplications: (Record<string, Json>)[];
  myApplications: Record<string, Record<string, Json>>;
  acceptedPartyCode: Json;
  parties: (Record<string, Json>)[];
  totalPartyCount: number;
  currentPage: number;
  error: Json;
  connectionError: string | null;
  nextAttemptAt: number | null;
}

export interface LiveAbility {
  slot: number;
  class: string;
  cooldown_start: number;
  cooldown_end: number;
  cast_completed: number;
}

export interface LiveBrawlScore {
  team2: number;
  team3: number;
}

export interface LiveEvent {
  seq: number;
  kind: string;
  match_id: string;
  clock: number | null;
  slot: number | null;
  other_slot: number | null;
  detail: string | null;
}

export interface LiveItem {
  token: number;
  name: string;
}

export interface LiveMatchState {
  match_id: string;
  game_phase: string;
  game_mode: string;
  match_mode: string;
  clock: number | null;
  paused: boolean;
  brawl_score: LiveBrawlScore | null;
  midboss_kill_count: number;
  amber_rejuv_count: number;
  sapphire_rejuv_count: number;
}

export interface LiveModifier {
  id: number;
  name: string;
  source: string;
  source_token: number;
  ability: string;
  caster_slot: number;
  caster_name: string;
  caster_team: number;
  relation: string;
  stacks: number;
  max_stacks: number;
  duration: number;
  remaining: number | null;
  disabled: boolean;
  label: string;
  fields?: LiveModifierField[];
}

export interface LiveModifierField {
  name: string;
  ty: string;
  value: Json;
}

export interface LiveNamedValue {
  name: string;
  value: number;
}

export interface LivePlayer {
  slot: number;
  team: number;
  team_name: string;
  name: string;
  steam_id: string;
  hero_id: number;
  hero_name: string;
  display_hero_id: number;
  hero_build_id: number;
  kills: number;
  deaths: number;
  assists: number;
  last_hits: number;
  denies: number;
  level: number;
  net_worth: number;
  hero_damage: number;
  object_damage: number;
  healing: number;
  alive: boolean;
  health: number;
  max_health: number;
  is_local: boolean;
  weapon_power: number;
  armor_power: number;
  tech_power: number;
  pawn_addr: string;
  damaged_by_pawn: string;
  damaged_start: number;
  damaged_last: number;
  pos: number[];
  modifiers: LiveModifier[];
  counters: LiveNamedValue[];
  tracked: LiveNamedValue[];
  items: LiveItem[];
  ult_cooldown_start: number;
  ult_cooldown_end: number;
  ult_cast_completed: number;
  abilities: LiveAbility[];
  parried_by_local: number;
}

export interface LiveSnapshot {
  v: number;
  seq: number;
  attached: boolean;
  in_match: boolean;
  match_state: LiveMatchState;
  players: LivePlayer[];
  walkers: LiveWalker[];
  note: string | null;
  spectating: boolean;
}

export interface LiveWalker {
  team: number;
  lane: number;
  health: number;
  max_health: number;
}

export interface LoadoutItem {
  token: number;
  name: string;
}

export interface LobbyReply {
  local_account_id: number | null;
  in_lobby: boolean;
  lobby: Json;
}

export interface MatchBundle {
  match_id: string;
  metadata_pb_gz: string;
  salts: Json;
  bans: Json;
  complete: Json;
}

export interface MatchEnded {
  match_id: string;
  cluster_id: null;
  metadata_salt: null;
  replay_salt: null;
  meta_url: null;
}

export interface MatchEnriched {
  match_id: string;
  what: Enrichment;
}

export interface MatchEventRecord {
  kind: string;
  slot: number | null;
  clock: number | null;
  offset_ms: number;
}

export interface MatchIds {
  match_id: string;
  cluster_id: null;
  metadata_salt: null;
  replay_salt: null;
  meta_url: null;
}

export interface MatchMetadataCached {
  match_id: string;
}

export interface MatchStats {
  total: number;
  played: number;
  deadlock_ingested: number;
  available: number;
  ingested: number;
  pending: number;
}

export interface MatchStatusChange {
  match_id: string;
  status: string;
  stage?: string;
}

export interface MicFilter {
  id: string;
  enabled: boolean;
  settings: Json;
}

export interface MicLevel {
  peak: number;
  magnitude: number;
}

export interface MinimapPoint {
  team: number;
  xy: number;
}

export interface MinimapPoints {
  error?: string;
  entities?: MinimapPoint[];
}

export interface MixerState {
  tracks: MixerTrack[];
}

export interface MixerTrack {
  label: string;
  gain: number;
  muted: boolean;
}

export interface PartyReply {
  local_account_id: number | null;
  in_party: boolean;
  party: Json;
}

export interface PlayerLoadout {
  error?: string;
  slot: number;
  hero_id?: number;
  hero_name?: string;
  items?: LoadoutItem[];
  held_item?: string | null;
}

export interface Quest {
  questId: string;
  period?: string | null;
  kind?: string | null;
  title?: string | null;
  status?: string | null;
  essence?: number | null;
  progress?: number | null;
  target?: number | null;
  hidden?: boolean | null;
  revealed?: boolean | null;
  heat?: string | null;
  tiers?: QuestTier[] | null;
  claimedTiers?: number | null;
  completedTiers?: number | null;
  claimableEssence?: number | null;
  metric?: string | null;
  lastClaimed?: QuestClaimNote | null;
  [member: string]: Json;
}

export interface QuestClaimNote {
  title?: string | null;
  essence?: number | null;
  [member: string]: Json;
}

export interface QuestState {
  generatedAt?: number | null;
  dailyKey?: string | null;
  weeklyKey?: string | null;
  dailyResetAt?: number | null;
  weeklyResetAt?: number | null;
  claimable?: number | null;
  activeCount?: number | null;
  essenceBalance?: number | null;
  quests?: Quest[] | null;
  claimError?: string | null;
  credited?: number | null;
  local?: boolean | null;
  [member: string]: Json;
}

export interface QuestTier {
  threshold?: number | null;
  essence?: number | null;
  [member: string]: Json;
}

export type RateControl = "cqp" | "vbr" | "cbr";

export interface ReaderStatus {
  attached: boolean;
  pid: number | null;
  client_base: number | null;
  client_size: number | null;
  build_id: string | null;
  globals: ResolvedGlobal[];
  schema_classes: number;
  entity_count: number;
  last_error: string | null;
}

export interface RecordingStatus {
  active: boolean;
  path?: string;
  lines?: number;
  fields?: string[] | null;
}

export interface ResolvedGlobal {
  name: string;
  address: number | null;
  resolved: boolean;
  note: string | null;
}

export interface RoleEntities {
  error?: string;
  entities?: RoleEntity[];
}

export interface RoleEntity {
  role: string;
  class: string;
  team: number;
  health: number;
  max_health: number;
  alive: boolean;
  lane: number | null;
}

export interface SchemaSearchHit {
  kind: string;
  class: string;
  field: string;
  offset: number;
  type_name: string;
}

export interface ScoreBreakdown {
  factors: ScoreFactor[];
  base: number;
  multiplier: number;
  multiplier_label?: string;
  modifiers: ScoreModifier[];
  total: number;
}

export interface ScoreFactor {
  key: string;
  label: string;
  detail?: string;
  points: number;
}

export interface ScoreModifier {
  key: string;
  label: string;
  detail?: string;
  factor: number;
}

export interface SyscheckReport {
  ptraceBlocked: boolean;
  sessionType: string | null;
  manualFix: string;
  recordingSetupNeeded: boolean;
  recordingManualFix: string;
  recorderMissing: boolean;
  gameAccessDenied: boolean;
  dataFolderProblem: DataFolderProblem | null;
  packageGrant: string | null;
}

export interface UiLogLine {
  ts: number;
  level: string;
  target: string;
  message: string;
}

export interface UpdateStatus {
  state: string;
  apply: string;
  currentVersion: string;
  version: string | null;
  notes: string | null;
  downloaded: number | null;
  total: number | null;
  error: string | null;
}

export interface VideoConfig {
  resolution: VideoResolution;
  custom_height: number | null;
  wide_mode: WideMode;
  fps: number;
  encoder: VideoEncoderChoice;
  rate_control: RateControl;
  quality: number;
  encoder_speed: EncoderSpeed;
  bitrate: number | null;
  quota_gb: number;
  monitor: string | null;
}

export type VideoEncoderChoice = "auto" | "nvenc" | "amf" | "quicksync" | "x264";

export type VideoResolution = "1440p" | "1080p" | "720p" | "480p" | "native" | "custom";

export interface VitalsSample {
  ts: number;
  rssMb: number;
  cpuPct: number;
  attached: boolean;
  recording: boolean;
}

export interface WalkClassCount {
  class: string;
  count: number;
}

export interface WalkReport {
  total_entities: number;
  class_breakdown: WalkClassCount[];
  has_game_rules_proxy: boolean;
  player_controller_count: number;
  team_count: number;
  game_state_raw: number | null;
  game_state_name: string | null;
}

export type WideMode = "scale" | "crop";
