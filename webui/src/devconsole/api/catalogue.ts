// The command catalogue: 34 of the program's reader, world, lobby, cache,
// recorder and schema commands with their typed arguments.
import { invoke } from "../../services/bridge";
import type { CommandName } from "../../services/commands";
import { COMMUNITY_DOMAIN } from "../../services/hosts";

export type ArgKind = "text" | "number" | "list";

export interface CatalogueArg {
  key: string;
  label: string;
  placeholder: string;
  kind: ArgKind;
  // The command's own argument key, when it differs from `key`.
  sends?: string;
}

export interface CatalogueEntry {
  name: string;
  group: string;
  summary: string;
  heavy?: boolean;
  args: CatalogueArg[];
  command: CommandName;
}

const DATA_SERVICE = COMMUNITY_DOMAIN || "the community statistics service";
const matchIdArg: CatalogueArg = { key: "matchId", label: "match id", placeholder: "u64 string", kind: "text" };
const clsArg: CatalogueArg = { key: "cls", label: "class", placeholder: "C_CitadelGameRules", kind: "text", sends: "class" };
const addrArg: CatalogueArg = { key: "addr", label: "addr", placeholder: "0x…", kind: "text" };

export const CATALOGUE: readonly CatalogueEntry[] = [
  { name: "isGameRunning", group: "Reader", summary: "Is the reader attached to deadlock.exe?", args: [], command: "is_game_running" },
  { name: "getStatus", group: "Reader", summary: "Reader + process health snapshot.", args: [], command: "get_status" },
  { name: "reconnect", group: "Reader", summary: "Force detach + fresh attach (re-scan signatures, rebuild schema).", args: [], command: "reconnect" },
  { name: "walkNow", group: "Reader", summary: "Run one entity walk on demand → WalkReport.", args: [], command: "walk_now" },
  { name: "getLive", group: "Live", summary: "GEP-equivalent live snapshot: match state + full roster (cached; pushed on `live`).", args: [], command: "get_live" },
  { name: "getMatchIds", group: "Live", summary: "Game-end identifiers (match id + cluster/salts when ready).", args: [], command: "get_match_ids" },
  {
    name: "getPlayerLoadout",
    group: "Live",
    summary: "One player's item build + held item by lobby slot (-1 = local player; Class-3 pull).",
    args: [{ key: "slot", label: "slot", placeholder: "0-11, or -1 for local", kind: "number" }],
    command: "get_player_loadout",
  },
  { name: "weaponStatsMap", group: "Live", summary: `Per-hero base weapon stats for the damage calc (${DATA_SERVICE}, cached).`, args: [], command: "weapon_stats_map" },
  { name: "getObjectives", group: "World (live)", summary: "Lane structures + bosses with live health/team/lane (Class-4 pull).", args: [], command: "get_objectives" },
  { name: "getCreeps", group: "World (live)", summary: "Combat NPCs: troopers / neutrals / mid-boss (PVS-limited).", args: [], command: "get_creeps" },
  { name: "getMinimap", group: "World (live)", summary: "Minimap trooper feed (server-aggregated; element decode is best-effort).", args: [], command: "get_minimap" },
  { name: "getPartyDetails", group: "Party / lobby", summary: "Current GC party (region-cached heap scan).", heavy: true, args: [], command: "get_party_details" },
  { name: "getLobbyDetails", group: "Party / lobby", summary: "Current GC lobby (shares the party scan).", heavy: true, args: [], command: "get_lobby_details" },
  { name: "cacheMatchList", group: "Post-match", summary: "Cached match index (instant, from disk).", args: [], command: "cache_match_list" },
  { name: "cacheSharedObjects", group: "Post-match", summary: "Cached account + per-hero progress (instant, from disk).", args: [], command: "cache_shared_objects" },
  { name: "heroNameMap", group: "Post-match", summary: `Hero id->name map (${DATA_SERVICE}, build-pinned, cached; offline fallback).`, args: [], command: "hero_name_map" },
  { name: "cacheMatchMetadata", group: "Post-match", summary: "Full metadata tree for one match — cached, else heap-scan + persist.", heavy: true, args: [matchIdArg], command: "cache_match_metadata" },
  { name: "cacheScanMatches", group: "Post-match", summary: "Heap-scan ALL resident matches, persist, return index (~1.2s).", heavy: true, args: [], command: "cache_scan_matches" },
  { name: "cacheScanAccount", group: "Post-match", summary: "Heap-scan local account + heroes, persist (~1.2s).", heavy: true, args: [], command: "cache_scan_account" },
  { name: "getMatchBundle", group: "Post-match", summary: "Upload-ready bundle for one match (metadata + salts + bans + completeness).", args: [matchIdArg], command: "get_match_bundle" },
  { name: "backfillMatchPaths", group: "Post-match", summary: "Fetch full movement paths for a cached match from the CDN .meta (no game attach).", heavy: true, args: [matchIdArg], command: "backfill_match_paths" },
  { name: "backfillMatchBans", group: "Post-match", summary: "Stream the replay draft window and extract banned heroes for a cached match.", heavy: true, args: [matchIdArg], command: "backfill_match_bans" },
  {
    name: "startRecording",
    group: "Recorder",
    summary: "Start logging the live snapshot to field-log.jsonl.",
    args: [{ key: "fields", label: "fields", placeholder: "net_worth, kills (blank = all)", kind: "list" }],
    command: "start_recording",
  },
  { name: "stopRecording", group: "Recorder", summary: "Stop recording.", args: [], command: "stop_recording" },
  { name: "recordingStatus", group: "Recorder", summary: "Current recorder state.", args: [], command: "recording_status" },
  { name: "listEntities", group: "Explorer / schema", summary: "All live entities ({class, addr}).", args: [], command: "list_entities" },
  { name: "inspectEntity", group: "Explorer / schema", summary: "Read a schema class's fields at an address, decoded.", args: [clsArg, addrArg], command: "inspect_entity" },
  {
    name: "searchSchema",
    group: "Explorer / schema",
    summary: "Schema-wide search over class / field / type names.",
    args: [{ key: "query", label: "query", placeholder: "e.g. stamina", kind: "text" }],
    command: "search_schema",
  },
  { name: "dumpSchema", group: "Explorer / schema", summary: "Resolved (name, offset) fields of a schema class.", args: [clsArg], command: "dump_schema" },
  {
    name: "findClasses",
    group: "Explorer / schema",
    summary: "Schema class names containing a substring.",
    args: [{ key: "substr", label: "substr", placeholder: "Citadel", kind: "text" }],
    command: "find_classes",
  },
  {
    name: "readRaw",
    group: "Explorer / schema",
    summary: "Raw hex dump at an address.",
    args: [addrArg, { key: "len", label: "len", placeholder: "64", kind: "number" }],
    command: "read_raw",
  },
  {
    name: "readArray",
    group: "Explorer / schema",
    summary: "Array stepper: count × stride bytes at addr.",
    args: [addrArg, { key: "count", label: "count", placeholder: "16", kind: "number" }, { key: "stride", label: "stride", placeholder: "8", kind: "number" }],
    command: "read_array",
  },
  { name: "dumpModifiers", group: "Explorer / schema", summary: "Pre-formatted modifier report (per pawn, with attribution).", args: [], command: "dump_modifiers" },
  { name: "dumpTrackedStats", group: "Explorer / schema", summary: "Pre-formatted tracked-stats report.", args: [], command: "dump_tracked_stats" },
];

export function matches(entry: CatalogueEntry, filter: string): boolean {
  const wanted = filter.toLowerCase();
  return !wanted || `${entry.name} ${entry.summary}`.toLowerCase().includes(wanted);
}

// The typed texts as the command's argument object: a list splits at
// commas, a blank number is 0, text stays text.
export function argumentsOf(entry: CatalogueEntry, typed: Readonly<Record<string, string>>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const arg of entry.args) {
    const text = (typed[arg.key] ?? "").trim();
    let value: unknown = text;
    if (arg.kind === "list") value = text.split(",").map((part) => part.trim()).filter((part) => part !== "");
    else if (arg.kind === "number") value = text === "" ? 0 : Number(text);
    out[arg.sends ?? arg.key] = value;
  }
  return out;
}

// Runs through the bridge with the arguments as built: the program's own
// decoder answers a value it cannot take with its error text, which the
// entry shows.
export const runEntry = (entry: CatalogueEntry, typed: Readonly<Record<string, string>>) =>
  invoke(entry.command, argumentsOf(entry, typed));

export function groupsOf(entries: readonly CatalogueEntry[]): { group: string; entries: CatalogueEntry[] }[] {
  const groups: { group: string; entries: CatalogueEntry[] }[] = [];
  for (const entry of entries) {
    const found = groups.find((g) => g.group === entry.group);
    if (found) found.entries.push(entry);
    else groups.push({ group: entry.group, entries: [entry] });
  }
  return groups;
}
