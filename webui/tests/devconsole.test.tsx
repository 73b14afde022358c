import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { CopyButton } from "../src/devconsole/CopyButton";
import { DeveloperConsole, EXPORT_NAME } from "../src/devconsole/DeveloperConsole";
import { hexAddress, sameStatus } from "../src/devconsole/format";
import { JsonTreeView } from "../src/devconsole/JsonTreeView";
import { LiveRosterView } from "../src/devconsole/live/LiveRosterView";
import { LobbyView } from "../src/devconsole/lobby/LobbyView";
import { LogRing, RING_CAPACITY } from "../src/devconsole/logRing";
import { renderCount } from "../src/devconsole/renderCount";
import { WalkReportView } from "../src/devconsole/WalkReportView";
import type { LogRecord } from "../src/services/events";
import { LiveFeed } from "../src/services/live";
import type { ReaderStatus } from "../src/services/types";
import { fakeShellForEachTest } from "./fakeShell";
import { players, snapshot } from "./fixtures/devconsole/live";
import { snapshotOf } from "./fixtures/liveRecords";
import { readerStatus } from "./fixtures/replies";

const shell = fakeShellForEachTest({
  tearDown: () => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  },
});

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const record = (i: number, level: LogRecord["level"] = "INFO", message = `line ${i}`, target = "quillmarsh_rarivuzaz_lib::reader") => ({
  ts: 1_700_000_000_000 + i,
  level,
  target,
  message,
});
const consoleButton = () => screen.getByRole("button", { name: /^Console/ });

describe("console frame", () => {
  beforeEach(() => vi.useFakeTimers());

  it("turns full detail on for its life, subscribes three events and reads the status once", async () => {
    shell.answer("get_status", readerStatus({ build_id: "6001", entity_count: 812 }));
    const { unmount } = render(<DeveloperConsole />);
    await settle();
    expect(shell.calls.filter((c) => c.cmd === "live_detail_set").map((c) => c.args)).toEqual([{ full: true }]);
    // `status` twice: the console's, and the live feed's, which asks for the
    // game's state at once when the game comes or goes.
    expect(["log", "status", "walk_report"].map((e) => shell.listenerCount(e))).toEqual([1, 2, 1]);
    expect(screen.getByText("ATTACHED")).toBeTruthy();
    expect(screen.getByText("build 6001")).toBeTruthy();
    expect(screen.getByText("812 entities")).toBeTruthy();
    unmount();
    await settle();
    expect(shell.calls.filter((c) => c.cmd === "live_detail_set").map((c) => c.args)).toEqual([{ full: true }, { full: false }]);
    // The live feed is the program's one, and keeps listening.
    expect(["log", "status", "walk_report"].map((e) => shell.listenerCount(e))).toEqual([0, 1, 0]);
  });

  it("counts on the drawer button once a second while closed and every 200 ms while open; a status text is a line too", async () => {
    render(<DeveloperConsole />);
    await settle();
    shell.emit("log", record(1));
    // The player's status texts come as records of the capture's target.
    shell.emit("log", record(2, "INFO", "Full match saved: /clips/rec_1.mp4", "quillmarsh_rarivuzaz_lib::capture::triggers"));
    shell.emit("log", { ts: 1, level: "NOTICE", target: "x", message: "odd level" });
    await act(() => vi.advanceTimersByTimeAsync(999));
    expect(consoleButton().textContent).toBe("Console");
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(consoleButton().textContent).toBe("Console (2)");

    fireEvent.click(consoleButton());
    expect(screen.getByText("line 1")).toBeTruthy();
    expect(screen.getByText("Full match saved: /clips/rec_1.mp4")).toBeTruthy();
    shell.emit("log", record(3));
    await act(() => vi.advanceTimersByTimeAsync(199));
    expect(screen.queryByText("line 3")).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(screen.getByText("line 3")).toBeTruthy();
    expect(consoleButton().textContent).toBe("Console (3)");
    expect(screen.queryByText(/odd level/)).toBeNull();
  });

  it("the 5001st record drops the oldest; level, filter and exclusions narrow the count, export keeps every entry", async () => {
    const ring = new LogRing();
    for (let i = 0; i <= RING_CAPACITY; i += 1) ring.push(record(i, i % 2 ? "WARN" : "INFO", i === 7 ? "poller TICK" : `line ${i}`));
    expect(ring.entries[0].message).toBe("line 1");
    render(<DeveloperConsole ring={ring} />);
    await settle();
    fireEvent.click(consoleButton());
    expect(consoleButton().textContent).toBe("Console (5000)");
    const count = () => document.querySelector(".dc-log__count")?.textContent;
    expect(count()).toBe("5000/5000");
    // Only the newest 500 matching lines are drawn.
    expect(document.querySelectorAll(".dc-log__line").length).toBe(500);
    expect(screen.getByText("line 5000")).toBeTruthy();

    fireEvent.change(screen.getByLabelText("minimum level"), { target: { value: "WARN" } });
    expect(count()).toBe("2500/5000");
    expect(screen.queryByText("line 5000")).toBeNull();
    fireEvent.change(screen.getByPlaceholderText("exclude… (e.g. tick)"), { target: { value: " tick, Poller ,," } });
    expect(count()).toBe("2499/5000");
    fireEvent.change(screen.getByPlaceholderText("filter…"), { target: { value: "RARIVUZAZ_LIB::READER" } });
    expect(count()).toBe("2499/5000");
    fireEvent.change(screen.getByPlaceholderText("filter…"), { target: { value: "line 4999" } });
    expect(count()).toBe("1/5000");
    expect(document.querySelector(".dc-log__target")?.textContent).toBe("reader");

    let saved: Blob | null = null;
    const createObjectURL = vi.fn((blob: Blob) => ((saved = blob), "blob:qm/1"));
    Object.assign(URL, { createObjectURL, revokeObjectURL: vi.fn() });
    let downloadName = "";
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      downloadName = this.download;
    });
    fireEvent.click(screen.getByRole("button", { name: "Export" }));
    expect(click).toHaveBeenCalledOnce();
    expect(downloadName).toBe(EXPORT_NAME);
    vi.useRealTimers();
    const text = await new Promise<string>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(String(reader.result));
      reader.readAsText(saved!);
    });
    const exported = JSON.parse(text);
    expect(saved!.type).toBe("application/json");
    expect(exported).toHaveLength(5000);
    expect(exported[0]).toEqual({ ...record(1, "WARN"), id: 1 });
    expect(text).toContain('\n  {\n    "ts"');

    fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    expect(count()).toBe("0/0");
    expect(consoleButton().textContent).toBe("Console");
  });

  it("Reconnect and Walk now log their reply or error under cmd: targets", async () => {
    shell.answer("reconnect", readerStatus({ pid: 4242 })).fail("walk_now", "not attached: no game process");
    render(<DeveloperConsole />);
    await settle();
    fireEvent.click(consoleButton());
    fireEvent.click(screen.getByRole("button", { name: "Reconnect" }));
    fireEvent.click(screen.getByRole("button", { name: "Walk now" }));
    await act(() => vi.advanceTimersByTimeAsync(200));
    const lines = Array.from(document.querySelectorAll(".dc-log__line")).map((l) => l.textContent);
    expect(lines.some((l) => l?.includes('INFOcmd:reconnect{"attached":true,"pid":4242,'))).toBe(true);
    expect(lines.some((l) => l?.includes("ERRORcmd:walk_nownot attached: no game process"))).toBe(true);
  });

  it("an identical status changes nothing; a moved global does; a 64-bit base keeps every digit", async () => {
    const globals = [
      { name: "entity_system", address: "140737488355328", resolved: true, note: "ok" },
      { name: "schema_system", address: "4096", resolved: false },
      { name: "identity_list", resolved: false },
    ];
    const status: ReaderStatus = { attached: true, pid: 77, client_base: "18446744073709551615", client_size: 73400320, schema_classes: 4, globals };
    expect(sameStatus(status, { ...status, globals: globals.map((g) => ({ ...g })) })).toBe(true);
    expect(sameStatus(status, { ...status, globals: [globals[0], { ...globals[1], address: "8192" }, globals[2]] })).toBe(false);
    expect(sameStatus(status, { ...status, entity_count: 3 })).toBe(false);

    render(<DeveloperConsole />);
    await settle();
    act(() => shell.emit("status", status));
    fireEvent.click(screen.getByRole("button", { name: /details/ }));
    expect(screen.getByText("0xffffffffffffffff")).toBeTruthy();
    expect(screen.getByText("70.0 MB")).toBeTruthy();
    expect(screen.getByText("entity_system: 0x800000000000").className).toContain("dc-chip--ok");
    expect(screen.getByText("schema_system: 0x1000?").className).toContain("dc-chip--warn");
    expect(screen.getByText("identity_list: not found").className).toContain("dc-chip--bad");
    act(() => shell.emit("status", { ...status, globals: [globals[0], { ...globals[1], address: "8192" }, globals[2]] }));
    expect(screen.getByText("schema_system: 0x2000?")).toBeTruthy();
    fireEvent.click(screen.getByTitle("What are these?"));
    expect(screen.getByText("Base globals (signature-scanned in client.dll)")).toBeTruthy();
  });

  it("the field recorder starts with the trimmed list, reads the state, and stops with the line count logged", async () => {
    let active = false;
    shell
      .answer("recording_status", () => (active ? { active: true, path: "/logs/field-log.jsonl", lines: 0, fields: ["kills"] } : { active: false }))
      .answer("start_recording", () => ((active = true), "/logs/field-log.jsonl"))
      .answer("stop_recording", () => ((active = false), { active: false, path: "/logs/field-log.jsonl", lines: 12 }));
    render(<DeveloperConsole />);
    await settle();
    fireEvent.click(consoleButton());
    fireEvent.click(screen.getByRole("tab", { name: "Recorder" }));
    await settle();
    const input = screen.getByPlaceholderText("fields to log (blank = all)") as HTMLInputElement;
    expect(input.value).toBe("net_worth, kills, deaths, assists");
    fireEvent.change(input, { target: { value: " kills, ,deaths " } });
    fireEvent.click(screen.getByRole("button", { name: "Record fields" }));
    await settle();
    expect(shell.calls.find((c) => c.cmd === "start_recording")?.args).toEqual({ fields: ["kills", "deaths"] });
    expect(screen.getByText("→ /logs/field-log.jsonl")).toBeTruthy();
    expect(input.disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Stop log (0)" }));
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: "Logs" }));
    await act(() => vi.advanceTimersByTimeAsync(200));
    const text = document.querySelector(".dc-log__lines")?.textContent ?? "";
    expect(text).toContain("cmd:start_recordingrecording → /logs/field-log.jsonl");
    expect(text).toContain('cmd:stop_recording{"active":false,"path":"/logs/field-log.jsonl","lines":12}');
  });
});

describe("console widgets", () => {
  it("hex: decimal text of any size exactly, numbers, none and non-integers", () => {
    const cases: [unknown, string][] = [
      ["9007199254740993", "0x20000000000001"],
      [4096, "0x1000"],
      [null, "—"],
      [undefined, "—"],
      ["0x7FF6A", "0x7ff6a"],
      ["12.5", "12.5"],
      [1.5, "1.5"],
      ["bad", "bad"],
    ];
    for (const [value, text] of cases) expect(hexAddress(value)).toBe(text);
  });

  it("the walk report marks each key class; no teams is a red no", () => {
    render(<WalkReportView report={{ has_game_rules_proxy: true, player_controller_count: 12, team_count: 0, game_state_raw: null, game_state_name: null, total_entities: 3, class_breakdown: [{ class: "C_Team", count: 3 }] }} />);
    const teams = screen.getByText("no Teams (0)");
    expect(teams.className).toContain("dc-mark--bad");
    expect(screen.getByText("ok Controllers (12)").className).toContain("dc-mark--ok");
    expect(screen.getByText("m_eGameState: unavailable")).toBeTruthy();
    cleanup();
    render(<WalkReportView report={null} />);
    expect(screen.getByText("No walk yet — press “Walk now”.")).toBeTruthy();
  });

  it("the JSON tree pages 200 entries at a time and opens with the keyboard; values stay text", () => {
    const list = Array.from({ length: 450 }, (_, i) => i);
    render(<JsonTreeView value={{ list, html: "<img src=x onerror=alert(1)>", none: null }} open />);
    expect(document.querySelector("img")).toBeNull();
    expect(screen.getByText('"<img src=x onerror=alert(1)>"')).toBeTruthy();
    const row = screen.getByText("list:").closest("[role=treeitem]") as HTMLElement;
    fireEvent.keyDown(row, { key: "ArrowRight" });
    expect(screen.getByText("… show 200 more (250 hidden)")).toBeTruthy();
    fireEvent.click(screen.getByText("… show 200 more (250 hidden)"));
    fireEvent.click(screen.getByText("… show 50 more (50 hidden)"));
    expect(screen.queryByText(/show \d+ more/)).toBeNull();
    expect(screen.getByText("449:")).toBeTruthy();
    // Rows are indented 8 px plus 14 px a level (1 rem is 10 px).
    expect((screen.getByText("449:").closest(".dc-json__row") as HTMLElement).style.paddingLeft).toBe("calc(3.6rem * var(--ui-scale))");
    fireEvent.keyDown(row, { key: "Enter" });
    expect(screen.queryByText("449:")).toBeNull();
    // A null leaf has no copy button; the root's subtree copy is there.
    const nullRow = screen.getByText("none:").parentElement as HTMLElement;
    expect(within(nullRow).queryByText("copy")).toBeNull();
  });

  it("copy falls back to a selected text area when the clipboard refuses, and reads copied for 900 ms", async () => {
    vi.useFakeTimers();
    Object.defineProperty(navigator, "clipboard", { value: { writeText: () => Promise.reject(new Error("denied")) }, configurable: true });
    const exec = vi.fn(() => true);
    Object.assign(document, { execCommand: exec });
    const rowClick = vi.fn();
    render(
      <div onClick={rowClick}>
        <CopyButton value={() => "0xdeadbeef"} />
      </div>,
    );
    fireEvent.click(screen.getByText("copy"));
    await settle();
    expect(exec).toHaveBeenCalledWith("copy");
    expect(rowClick).not.toHaveBeenCalled();
    expect(screen.getByText("copied")).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(900));
    expect(screen.getByText("copy")).toBeTruthy();
  });
});

describe("live roster", () => {
  const show = async (feed: LiveFeed) => {
    render(<LiveRosterView feed={feed} />);
    await act(() => Promise.resolve());
  };

  it("splits the teams, lists spectators apart, shows dead and the shortened modifier names", async () => {
    const feed = new LiveFeed();
    shell.answer("get_live", snapshot());
    await show(feed);
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(screen.getByText("GameInProgress").className).toContain("dc-accent");
    expect(screen.getByText("match 38414171")).toBeTruthy();
    expect(screen.getByText("4 players")).toBeTruthy();
    const amber = screen.getByRole("region", { name: "Hidden King" });
    expect(within(amber).getByText("2 players · 4 kills · 13,345 souls")).toBeTruthy();
    expect(within(amber).getByText("dead")).toBeTruthy();
    expect(within(amber).getByText("550/600")).toBeTruthy();
    expect(within(amber).getAllByText("Seven")).toHaveLength(2);
    expect(within(amber).getByText("BOT")).toBeTruthy();
    // Cy is alive with no maximum: no "dead".
    expect(within(screen.getByRole("region", { name: "Archmother" })).getByText("—")).toBeTruthy();
    expect(screen.getByRole("region", { name: "Spectators / Unassigned" })).toBeTruthy();

    fireEvent.click(within(amber).getByText("Ann").closest("tr")!);
    expect(screen.getByText("modifiers (3)")).toBeTruthy();
    const haste = screen.getByText("Haste").closest(".dc-mod") as HTMLElement;
    expect(haste.textContent).toBe("Haste ×2 2f 3s");
    expect(haste.title).toBe("source: upgrade_sprint_booster\nfrom: self\nduration: 4.0s\nm_flSpeed: 1.5\nm_hOwner: slot 3");
    expect(screen.getByText("Slow").closest(".dc-mod")?.textContent).toBe("Slow ▼");
    expect(screen.getByText("Burn").closest(".dc-mod")?.textContent).toBe("Burn ▲");
    expect(screen.getByText("parries 2")).toBeTruthy();
    expect(screen.queryByText(/^zero/)).toBeNull();
    expect(screen.getByText("shots 1500")).toBeTruthy();

    act(() => feed["take"](snapshot({ seq: 2 }, players.slice(0, 3))));
    expect(screen.queryByRole("region", { name: "Spectators / Unassigned" })).toBeNull();
  });

  it("redraws only the rows that changed; a note without players replaces the teams", async () => {
    const feed = new LiveFeed();
    shell.answer("get_live", snapshot());
    await show(feed);
    await act(() => new Promise((r) => setTimeout(r, 0)));
    const before = renderCount("live-row");
    act(() => feed["take"](snapshot({ seq: 2 })));
    expect(renderCount("live-row")).toBe(before);
    act(() => feed["take"](snapshot({ seq: 3 }, [{ ...players[0], kills: 4 }, ...players.slice(1)])));
    expect(renderCount("live-row")).toBe(before + 1);
    act(() => feed["take"](snapshot({ seq: 4, note: "in the hideout" }, [])));
    expect(screen.getByText("in the hideout")).toBeTruthy();
    expect(screen.queryByRole("region", { name: "Hidden King" })).toBeNull();
    act(() => feed["take"](snapshotOf({ attached: false })));
    expect(screen.getByText("Not attached to Deadlock. Launch the game and the roster will appear here.")).toBeTruthy();
  });
});

describe("lobby view", () => {
  const party = {
    party_id: "99",
    join_code: "QX12",
    is_private_lobby: false,
    private_lobby_settings: null,
    members: [
      { account_id: 41234567, persona_name: "Ann", team: 2, player_type: 0, is_ready: true, low_priority_games_remaining: 0,
        hero_roster: { hero_selections: [{ hero_id: 13, priority: 1 }, { hero_id: 2 }], banned_heroes: [6] } },
    ],
    invites: [],
    left_members: [1, 2],
  };

  it("shows one member in the singular with the rank badge, the roster and the lobby panel", async () => {
    shell
      .answerMalformed("get_party_details", { local_account_id: 41234567, party })
      .answerMalformed("get_lobby_details", { local_account_id: 41234567, lobby: null })
      .answer("cache_scan_account", { local_account_id: 41234567, account: { ranked_badge_level: 45 } });
    render(<LobbyView />);
    expect(screen.getByText("Scanning game memory for your party / lobby…")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Scanning…" }) as HTMLButtonElement).disabled).toBe(true);
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(screen.getByText("IN PARTY / LOBBY")).toBeTruthy();
    expect(screen.getByText("you: acct 41234567")).toBeTruthy();
    expect(screen.getByText("1 member")).toBeTruthy();
    expect(screen.getByText("— (not a private lobby)")).toBeTruthy();
    expect(screen.getByText("sel: 13(p1) 2 ban: 6")).toBeTruthy();
    expect(screen.getByText("invites (0) · left_members (2)")).toBeTruthy();
    expect(screen.getByText("none (no active match)")).toBeTruthy();
    expect(document.querySelector(".score-chip--pp")).toBeTruthy();
    expect(screen.getByText("standard")).toBeTruthy();
  });

  it("a failing lobby scan alone shows its error and no panels", async () => {
    shell
      .answerMalformed("get_party_details", { local_account_id: 41234567, party })
      .fail("get_lobby_details", "not attached: no game process")
      .fail("cache_scan_account", "not attached");
    render(<LobbyView />);
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(screen.getByText("not attached: no game process")).toBeTruthy();
    expect(screen.getByText("NOT IN A PARTY / LOBBY")).toBeTruthy();
    expect(screen.queryByRole("region", { name: "Party" })).toBeNull();
    expect(screen.getByRole("button", { name: "Refresh" })).toBeTruthy();
  });
});
