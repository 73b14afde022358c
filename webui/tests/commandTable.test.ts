/// <reference types="node" />
// The interface's command map against the program's own command table,
// which the build writes as command-table.json: the two cannot drift apart
// without this test failing.
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { join, relative, resolve } from "node:path";

import { afterEach, beforeEach, describe, expect, it } from "vitest";

import * as commands from "../src/services/commands";
import { type ArgKind, COMMANDS } from "../src/services/commands";
import { EVENT_NAMES, type EventName } from "../src/services/events";
import { type FakeShell, installFakeShell, removeFakeShell } from "./fakeShell";

interface TableArg {
  key: string;
  type: ArgKind;
  optional: boolean;
}

interface TableRow {
  name: string;
  owner: string;
  args: TableArg[];
}

const tablePath = process.env.QM_COMMAND_TABLE_JSON ?? resolve(__dirname, "../../build/command-table.json");

function loadTable(): TableRow[] {
  if (!existsSync(tablePath)) throw new Error(`${tablePath} is missing: build the program first`);
  return JSON.parse(readFileSync(tablePath, "utf8")) as TableRow[];
}

// Commands of the program that the interface never sends.
const NEVER_SENT = [
  "ad_surface_update",
  "history_progress_get",
  "history_sync_get",
  "lfg_add_match_id",
  "log_level_get",
  "log_level_set",
  "match_history_clear",
  "match_history_get_by_status",
  "match_history_get_for_player",
  "match_history_get_pending",
  "match_history_get_retryable",
  "match_history_has",
  "match_history_mark_available",
  "match_history_since",
  "match_history_update_metadata",
  "match_history_update_status",
  "match_history_upsert",
  "ptrace_fix",
  "recording_fix",
  "update_restart",
];

type Refusal = "missing" | "invalid type" | "invalid value" | null;

const INTEGER_RANGES: Partial<Record<ArgKind, [number, number]>> = {
  i32: [-(2 ** 31), 2 ** 31 - 1],
  i64: [-(2 ** 63), 2 ** 63 - 1],
  u32: [0, 2 ** 32 - 1],
  u64: [0, 2 ** 64 - 1],
};

const isObject = (value: unknown) => typeof value === "object" && value !== null && !Array.isArray(value);

function refuseValue(type: ArgKind, value: unknown): Refusal {
  const range = INTEGER_RANGES[type];
  if (range) {
    if (typeof value !== "number" || !Number.isInteger(value)) return "invalid type";
    return value < range[0] || value > range[1] ? "invalid value" : null;
  }
  switch (type) {
    case "string":
      return typeof value === "string" ? null : "invalid type";
    case "boolean":
      return typeof value === "boolean" ? null : "invalid type";
    case "number":
      return typeof value === "number" && Number.isFinite(value) ? null : "invalid type";
    case "any":
      return null;
    case "object":
      return isObject(value) ? null : "invalid type";
    case "string[]":
    case "i64[]":
    case "object[]": {
      if (!Array.isArray(value)) return "invalid type";
      const element = type === "string[]" ? "string" : type === "i64[]" ? "i64" : "object";
      return value.map((v) => refuseValue(element, v)).find((r) => r !== null) ?? null;
    }
    default:
      return "invalid type";
  }
}

// What the program's argument decoder makes of one value under one key
// (undefined: the key is not sent); null when it accepts the value.
function refuse(arg: Omit<TableArg, "key">, value: unknown): Refusal {
  if (value === undefined) return arg.optional ? null : "missing";
  if (value === null && arg.optional) return null;
  return refuseValue(arg.type, value);
}

// A value of each kind that the program accepts.
const SAMPLE: Record<ArgKind, unknown> = {
  string: "text",
  boolean: true,
  number: 2.5,
  i32: -3,
  i64: 7,
  u32: 5,
  u64: 9,
  any: { nested: [1] },
  object: { a: 1 },
  "string[]": ["a", "b"],
  "i64[]": [1, 2],
  "object[]": [{ a: 1 }],
};

const camel = (name: string) => name.replace(/_([a-z0-9])/g, (_, c: string) => c.toUpperCase());
const wrapperOf = (name: string) =>
  (commands as unknown as Record<string, ((...values: unknown[]) => Promise<unknown>) | undefined>)[camel(name)];

describe("the decoder check", () => {
  // The same answers the program's dispatcher gives in its own tests.
  it.each([
    [{ type: "string", optional: false }, 123, "invalid type"],
    [{ type: "string", optional: false }, undefined, "missing"],
    [{ type: "u64", optional: false }, -1, "invalid value"],
    [{ type: "u64", optional: false }, 1.5, "invalid type"],
    [{ type: "u32", optional: false }, 4294967296, "invalid value"],
    [{ type: "u32", optional: false }, "1", "invalid type"],
    [{ type: "u32", optional: true }, true, "invalid type"],
    [{ type: "u32", optional: true }, null, null],
    [{ type: "u32", optional: true }, undefined, null],
    [{ type: "i64[]", optional: false }, [1, "x"], "invalid type"],
    [{ type: "i64[]", optional: false }, {}, "invalid type"],
    [{ type: "any", optional: false }, undefined, "missing"],
    [{ type: "any", optional: false }, null, null],
    [{ type: "number", optional: false }, 3, null],
    [{ type: "object", optional: false }, [], "invalid type"],
    [{ type: "object[]", optional: false }, [{}, 1], "invalid type"],
  ] as Array<[Omit<TableArg, "key">, unknown, Refusal]>)("%j with %j: %s", (arg, value, expected) => {
    expect(refuse(arg, value)).toBe(expected);
  });
});

describe("the command map", () => {
  const table = loadTable();
  const rows = new Map(table.map((row) => [row.name, row]));

  it("holds exactly the program's commands that the interface sends", () => {
    for (const name of NEVER_SENT) expect(rows.has(name), name).toBe(true);
    const expected = table.map((row) => row.name).filter((name) => !NEVER_SENT.includes(name));
    expect(Object.keys(COMMANDS).sort()).toEqual(expected.sort());
    expect(Object.keys(COMMANDS)).toHaveLength(168);
  });

  it("declares each command's keys in the row's order with kinds the row accepts", () => {
    for (const [name, def] of Object.entries(COMMANDS)) {
      const row = rows.get(name)!;
      const mapped = def.args.map((a) => ({ key: a.key, type: a.type as ArgKind, optional: a.optional as boolean }));
      expect(mapped.map((a) => a.key), name).toEqual(row.args.map((a) => a.key));
      mapped.forEach((a, i) => {
        const declared = row.args[i];
        expect(a.optional, `${name}.${a.key}`).toBe(declared.optional);
        expect(declared.type === "any" || a.type === declared.type, `${name}.${a.key}: ${a.type}`).toBe(true);
      });
    }
  });

  describe("wrappers", () => {
    let shell: FakeShell;
    beforeEach(() => {
      shell = installFakeShell();
      shell.answer("window_frame_insets", [0, 0, 0, 0]);
    });
    afterEach(removeFakeShell);

    // Sends the row's name, every one of its keys in order and only those,
    // with values the row accepts: once with every value, once with the
    // required ones alone.
    it.each([
      ["every value", true],
      ["the required values", false],
    ])("send what the program decodes, given %s", async (_, withOptional) => {
      for (const name of Object.keys(COMMANDS)) {
        const row = rows.get(name)!;
        const wrapper = wrapperOf(name);
        expect(wrapper, `wrapper of ${name}`).toBeTypeOf("function");
        const values = row.args.map((a) => (a.optional && !withOptional ? undefined : SAMPLE[a.type]));
        shell.calls = [];
        await wrapper!(...values);
        expect(shell.calls, name).toHaveLength(1);
        const [call] = shell.calls;
        expect(call.cmd, name).toBe(name);
        expect(Object.keys(call.args ?? {}), name).toEqual(row.args.map((a) => a.key));
        for (const a of row.args) expect(refuse(a, call.args?.[a.key]), `${name}.${a.key}`).toBeNull();
      }
    });
  });
});

// Where the program emits each event the interface listens to: the file
// holds a call that emits or publishes it, by its name or by a constant
// holding the name. An event the interface waits for that no code sends
// fails here rather than in front of a user.
const EMIT_SITES: Record<EventName, string> = {
  status: "src/poller/status_event.cpp",
  live: "src/poller/live_steps.cpp",
  live_event: "src/poller/live_steps.cpp",
  match_ended: "src/poller/match_end.cpp",
  walk_report: "src/poller/live_steps.cpp",
  match_metadata_cached: "src/poller/postmatch_worker.cpp",
  match_enriched: "src/matches/enrichment_events.cpp",
  match_status: "src/matches/match_status.cpp",
  history_progress: "src/history/progress.cpp",
  history_sync: "src/ingest/sync_state.cpp",
  ingest_check: "src/ingest/check.cpp",
  auth_state: "src/backend/auth/auth_state.cpp",
  clip_saved: "src/capture/triggers/clip_insert_and_prune.cpp",
  capture_error: "src/capture/triggers/recording_start.cpp",
  log: "src/telemetry/log_hook.cpp",
  mic_level: "src/capture/audio/mic_test.cpp",
  export_progress: "src/capture/export/export_run.cpp",
  export_done: "src/capture/export/export_job.cpp",
  export_failed: "src/capture/export/export_job.cpp",
  lfg: "src/lfg/worker.cpp",
  c4: "src/c4/worker.cpp",
  friends: "src/friends/worker.cpp",
  quests: "src/quests/quests.cpp",
  update_status: "src/updater/publish.cpp",
  close_guard: "src/app/window_events.cpp",
  close_prompt: "src/app/window_events.cpp",
};

const repoRoot = resolve(__dirname, "../..");

function sourcesUnder(dir: string, pattern: RegExp): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === "node_modules" ? [] : sourcesUnder(path, pattern);
    return pattern.test(entry.name) ? [path] : [];
  });
}

describe("the events", () => {
  const cpp = sourcesUnder(join(repoRoot, "src"), /\.(cpp|h)$/).map((path) => readFileSync(path, "utf8"));
  // Constants of the program that hold an event's name: kStatusEvent = "status".
  const constants = new Map<string, string>();
  for (const text of cpp)
    for (const [, name, value] of text.matchAll(/\b(k\w+)\s*=\s*"([a-z0-9_]+)"/g)) constants.set(name, value);

  // The events the calls of one file emit: a call whose name says emit or
  // publish, with the event's name or its constant among its arguments.
  function emittedIn(file: string): Set<string> {
    const emitted = new Set<string>();
    const text = readFileSync(join(repoRoot, file), "utf8");
    for (const [, args] of text.matchAll(/\b\w*(?:emit|publish)\w*\(([^;]*)/g)) {
      for (const [, literal] of args.matchAll(/"([a-z0-9_]+)"/g)) emitted.add(literal);
      for (const [, constant] of args.matchAll(/\b(k\w+)\b/g)) {
        const value = constants.get(constant);
        if (value) emitted.add(value);
      }
    }
    return emitted;
  }

  it("has an emit site for every event the interface listens to", () => {
    expect(Object.keys(EMIT_SITES).sort()).toEqual([...EVENT_NAMES].sort());
    for (const [event, file] of Object.entries(EMIT_SITES))
      expect(emittedIn(file).has(event), `${event} in ${file}`).toBe(true);
  });

  it("are the only ones the interface subscribes to by name", () => {
    const listened = new Set<string>();
    for (const path of sourcesUnder(join(repoRoot, "webui/src"), /\.(ts|tsx)$/)) {
      const text = readFileSync(path, "utf8");
      for (const [, event] of text.matchAll(/\b(?:subscribe|listen|onEvent|onEventWhileMounted|SharedSubscription)\(\s*"([a-z0-9_]+)"/g))
        listened.add(`${event} (${relative(repoRoot, path)})`);
    }
    expect(listened.size).toBeGreaterThan(0);
    for (const entry of listened) expect(EVENT_NAMES as readonly string[], entry).toContain(entry.split(" ")[0]);
  });

  it("sees an emit site go missing", () => {
    expect(emittedIn(EMIT_SITES.status).has("live")).toBe(false);
  });
});
