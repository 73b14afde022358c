import { describe, expect, it } from "vitest";

import * as commands from "../src/services/commands";
import { fakeShellForEachTest, removeFakeShell } from "./fakeShell";

const shell = fakeShellForEachTest();

const snake = (name: string) => name.replace(/[A-Z]/g, (c) => "_" + c.toLowerCase());

// Wrappers named for something other than their command.
const SHORTCUTS = new Set(["readPreferences"]);

describe("command wrappers", () => {
  it("send the command named after the wrapper, with an argument object", async () => {
    const wrappers = Object.entries(commands).filter(
      ([name, value]) => typeof value === "function" && !SHORTCUTS.has(name),
    ) as Array<[string, (...args: unknown[]) => Promise<unknown>]>;
    expect(wrappers).toHaveLength(188);
    shell.answer("window_frame_insets", [0, 0, 0, 0]);
    for (const [name, wrapper] of wrappers) {
      shell.calls = [];
      await wrapper().catch(() => {});
      expect(shell.calls, name).toHaveLength(1);
      expect(shell.calls[0].cmd, name).toBe(snake(name));
      expect(shell.calls[0].args, name).toBeTypeOf("object");
      expect(shell.calls[0].args, name).not.toBeNull();
    }
  });

  it.each([
    ["appMode", [], "app_mode", {}],
    ["reportJsBreadcrumb", ["warn", "hi"], "report_js_breadcrumb", { level: "warn", message: "hi" }],
    ["appSettingGet", ["catalog"], "app_setting_get", { key: "catalog" }],
    ["appSettingSet", ["catalog", { a: 1 }], "app_setting_set", { key: "catalog", value: { a: 1 } }],
    ["readPreferences", [], "app_setting_get", { key: "preferences" }],
    ["appPreferencesUpdate", [{ general: { ui: 1 } }], "app_preferences_update", { changes: { general: { ui: 1 } } }],
    ["openExternal", ["https://x.test"], "open_external", { url: "https://x.test" }],
    ["windowCloseChoice", [true, false], "window_close_choice", { exit: true, remember: false }],
    ["windowCloseGuard", [true], "window_close_guard", { guarded: true }],
    ["quillmarshGet", ["/me"], "quillmarsh_get", { path: "/me" }],
    ["quillmarshPost", ["/me"], "quillmarsh_post", { path: "/me", body: null }],
    ["quillmarshPost", ["/me", { a: 1 }], "quillmarsh_post", { path: "/me", body: { a: 1 } }],
    ["httpGet", ["https://a.test"], "http_get", { url: "https://a.test" }],
    ["httpPost", ["https://a.test"], "http_post", { url: "https://a.test", body: null }],
    ["updateInstall", [], "update_install", { force: false }],
    ["updateInstall", ["yes"], "update_install", { force: true }],
    ["updateInstall", [1], "update_install", { force: true }],
    ["hotkeyRebind", ["toggle_overlay", "Ctrl+K"], "hotkey_rebind", { action: "toggle_overlay", accel: "Ctrl+K" }],
    ["hotkeyReset", ["toggle_overlay"], "hotkey_reset", { action: "toggle_overlay" }],
    ["hotkeyClear", ["toggle_overlay"], "hotkey_clear", { action: "toggle_overlay" }],
    ["liveDetailSet", [true], "live_detail_set", { full: true }],
    ["getPlayerLoadout", [3], "get_player_loadout", { slot: 3 }],
    ["getMatchBundle", ["42"], "get_match_bundle", { matchId: "42" }],
    ["inspectEntity", ["CPawn", "0x10"], "inspect_entity", { class: "CPawn", addr: "0x10" }],
    ["inspectNode", ["vec", "int", "0x10"], "inspect_node", { kind: "vec", typeName: "int", addr: "0x10", count: 0, stride: 0 }],
    ["inspectNode", ["vec", "int", "0x10", 4, 8], "inspect_node", { kind: "vec", typeName: "int", addr: "0x10", count: 4, stride: 8 }],
    ["readArray", ["0x10", 4, 8], "read_array", { addr: "0x10", count: 4, stride: 8 }],
    ["readRaw", ["0x10", 64], "read_raw", { addr: "0x10", len: 64 }],
    ["searchSchema", ["hp"], "search_schema", { query: "hp" }],
    ["dumpSchema", ["CPawn"], "dump_schema", { class: "CPawn" }],
    ["findClasses", ["Paw"], "find_classes", { substr: "Paw" }],
    ["startRecording", [["hp"]], "start_recording", { fields: ["hp"] }],
    ["cacheMatchMetadata", ["7"], "cache_match_metadata", { matchId: "7" }],
    ["backfillMatchBans", ["7"], "backfill_match_bans", { matchId: "7" }],
    ["backfillMatchPaths", ["7"], "backfill_match_paths", { matchId: "7" }],
    ["matchHistoryList", [], "match_history_list", { limit: 100 }],
    ["matchHistoryList", [5], "match_history_list", { limit: 5 }],
    ["matchHistoryListPlayed", [], "match_history_list_played", { limit: 100 }],
    ["matchHistoryGet", ["7"], "match_history_get", { matchId: "7" }],
    ["matchHistoryDelete", ["7"], "match_history_delete", { matchId: "7" }],
    ["historyScanIngest", [], "history_scan_ingest", { force: false }],
    ["historyScanIngest", [true], "history_scan_ingest", { force: true }],
    ["ingestMatch", ["7"], "ingest_match", { matchId: "7" }],
    ["ingestPageActive", [true], "ingest_page_active", { open: true }],
    ["ingestPageState", [2], "ingest_page_state", { page: 2, filter: null, modes: null, selected: null }],
    ["ingestPageState", [0, "all", ["m"], "7"], "ingest_page_state", { page: 0, filter: "all", modes: ["m"], selected: "7" }],
    ["ingestCopyNext", [], "ingest_copy_next", { matchId: null, modes: null }],
    ["ingestCopyNext", ["7", ["m"]], "ingest_copy_next", { matchId: "7", modes: ["m"] }],
    ["ingestMarkUnavailable", ["7"], "ingest_mark_unavailable", { matchId: "7" }],
    ["ingestRetry", ["7"], "ingest_retry", { matchId: "7" }],
    ["captureExtractClip", ["/v.mp4", 1, 2], "capture_extract_clip", { src: "/v.mp4", start: 1, dur: 2 }],
    ["captureSetVideoConfig", [{ fps: 60 }], "capture_set_video_config", { config: { fps: 60 } }],
    ["captureSetAudioConfig", [{ m: 1 }], "capture_set_audio_config", { config: { m: 1 } }],
    ["captureMicTestStart", [{ g: 1 }], "capture_mic_test_start", { filters: { g: 1 } }],
    ["captureMicTestUpdate", [{ g: 2 }], "capture_mic_test_update", { filters: { g: 2 } }],
    ["captureDiskSpace", [], "capture_disk_space", { path: null }],
    ["captureDiskSpace", ["/clips"], "capture_disk_space", { path: "/clips" }],
    ["captureSetDir", ["/clips"], "capture_set_dir", { path: "/clips" }],
    ["captureOpenFolder", ["clips"], "capture_open_folder", { kind: "clips" }],
    ["clipListRecent", [1000, 5], "clip_list_recent", { sinceMs: 1000, limit: 5 }],
    ["clipDelete", [1], "clip_delete", { id: 1 }],
    ["clipDeleteBulk", [[1, 2]], "clip_delete_bulk", { ids: [1, 2] }],
    ["clipRename", [1], "clip_rename", { id: 1, title: null }],
    ["clipRename", [1, "Best"], "clip_rename", { id: 1, title: "Best" }],
    ["clipSetPinned", [1, true], "clip_set_pinned", { id: 1, pinned: true }],
    ["clipCopyFile", [1], "clip_copy_file", { id: 1 }],
    ["clipShowInFolder", [1], "clip_show_in_folder", { id: 1 }],
    ["clipMatchEvents", ["7"], "clip_match_events", { matchId: "7" }],
    ["clipAudioTracks", [1], "clip_audio_tracks", { id: 1 }],
    ["clipExport", [{ s: 1 }], "clip_export", { spec: { s: 1 } }],
    ["clipExportCancel", ["j1"], "clip_export_cancel", { jobId: "j1" }],
    ["clipExportEstimate", [{ s: 1 }], "clip_export_estimate", { spec: { s: 1 } }],
    ["editorProjectSave", [{ p: 1 }], "editor_project_save", { project: { p: 1 } }],
    ["buildlabSurface", [], "buildlab_surface", { slot: -1 }],
    ["buildlabSurface", [2], "buildlab_surface", { slot: 2 }],
    ["questClaim", ["q1"], "quest_claim", { questId: "q1" }],
    ["friendsSetActive", [true], "friends_set_active", { active: true }],
    ["lfgSetActive", [false], "lfg_set_active", { active: false }],
    ["lfgPublishParty", [{ c: 1 }], "lfg_publish_party", { config: { c: 1 } }],
    ["lfgUpdateParty", ["p1", { u: 1 }], "lfg_update_party", { partyId: "p1", updates: { u: 1 } }],
    ["lfgCloseParty", ["p1"], "lfg_close_party", { partyId: "p1" }],
    ["lfgApply", ["p1", [1, 2]], "lfg_apply", { partyId: "p1", heroes: [1, 2] }],
    ["lfgAcceptApplication", ["a1"], "lfg_accept_application", { applicationId: "a1" }],
    ["lfgRejectApplication", ["a1"], "lfg_reject_application", { applicationId: "a1" }],
    ["lfgFetchParties", [{ f: 1 }], "lfg_fetch_parties", { filters: { f: 1 }, page: 0 }],
    ["lfgFetchParties", [{ f: 1 }, 3], "lfg_fetch_parties", { filters: { f: 1 }, page: 3 }],
    ["lfgGetPendingApplications", ["p1"], "lfg_get_pending_applications", { partyId: "p1" }],
    ["c4SetActive", [true], "c4_set_active", { active: true }],
    ["c4Create", ["Ann", 7, 1, true], "c4_create", { displayName: "Ann", heroId: 7, preferredPlayer: 1, persistent: true }],
    ["c4Join", ["ABCD", "Ann", 7], "c4_join", { code: "ABCD", displayName: "Ann", heroId: 7 }],
    ["c4MakeMove", [3], "c4_make_move", { column: 3 }],
    ["c4UpdateHero", [7], "c4_update_hero", { heroId: 7 }],
    ["c4QueueRanked", ["Ann", 7], "c4_queue_ranked", { displayName: "Ann", heroId: 7 }],
    ["c4Rejoin", ["ABCD"], "c4_rejoin", { code: "ABCD" }],
    ["c4Abandon", ["ABCD"], "c4_abandon", { code: "ABCD" }],
  ] as Array<[string, unknown[], string, Record<string, unknown>]>)("%s(%j) sends %s", async (name, args, cmd, expected) => {
    const wrapper = (commands as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>)[name];
    await wrapper(...args);
    expect(shell.calls).toEqual([{ cmd, args: expected }]);
  });

  it("fills the route of an error report from the page location", async () => {
    window.location.hash = "#/settings";
    await commands.reportJsError("boom", "Home", "at Home.tsx:3");
    expect(shell.calls[0]).toEqual({
      cmd: "report_js_error",
      args: { message: "boom", module: "Home", context: "at Home.tsx:3", route: "#/settings" },
    });
    window.location.hash = "";
    await commands.reportJsError("boom");
    expect(shell.calls[1].args).toEqual({ message: "boom", module: null, context: null, route: window.location.pathname });
  });

  it("returns the frame insets by name", async () => {
    shell.answer("window_frame_insets", [1, 2, 3, 4]);
    await expect(commands.windowFrameInsets()).resolves.toEqual({ left: 1, top: 2, right: 3, bottom: 4 });
  });

  it("passes replies and rejections through unchanged", async () => {
    shell.answer("app_mode", { ingest: false, version: "1.0.4" });
    await expect(commands.appMode()).resolves.toEqual({ ingest: false, version: "1.0.4" });
    shell.fail("match_history_get", "no such match: 9");
    await expect(commands.matchHistoryGet("9")).rejects.toBe("no such match: 9");
  });

  it("rejects every call when the page runs outside the program", async () => {
    removeFakeShell();
    await expect(commands.appMode()).rejects.toBe("command channel unavailable");
  });
});
