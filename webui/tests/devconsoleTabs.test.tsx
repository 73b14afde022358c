import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { ApiView } from "../src/devconsole/api/ApiView";
import { argumentsOf, CATALOGUE } from "../src/devconsole/api/catalogue";
import { MONITOR_LIMIT } from "../src/devconsole/api/monitor";
import { CacheView } from "../src/devconsole/cache/CacheView";
import { dataParts, gameModeName } from "../src/devconsole/cache/cacheModel";
import { CaptureBench } from "../src/devconsole/capture/CaptureBench";
import { placement, resolutionOf, WATERMARK_DEFAULTS } from "../src/devconsole/capture/watermark";
import { WatermarkPreview } from "../src/devconsole/capture/WatermarkPreview";
import { ExplorerView } from "../src/devconsole/explorer/ExplorerView";
import { groupEntities, numberField } from "../src/devconsole/explorer/explorerModel";
import { fakeShellForEachTest } from "./fakeShell";
import { ENTITIES, NODE_FIELDS, RULES_FIELDS } from "./fixtures/devconsole/explorer";
import { captureStatus } from "./fixtures/replies";

const shell = fakeShellForEachTest({ tearDown: () => vi.useRealTimers() });

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const calls = (cmd: string) => shell.calls.filter((c) => c.cmd === cmd);
const type = (placeholder: string, value: string) => fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });

describe("entity explorer", () => {
  beforeEach(() => vi.useFakeTimers());

  it("sorts classes with digit runs by value, ignoring case, and counts the instances", () => {
    expect(groupEntities(ENTITIES, "").map((g) => `${g.name}:${g.addrs.length}`)).toEqual([
      "C_CitadelGameRules:1",
      "C_Team2:2",
      "c_team3:1",
      "C_Team10:1",
    ]);
    expect(groupEntities(ENTITIES, "TEAM").length).toBe(3);
    expect([numberField("abc"), numberField(""), numberField(" 32 "), numberField("-4")]).toEqual([0, 0, 32, 0]);
  });

  it("re-reads the selection every second, groups inherited fields, and stops when the tab closes", async () => {
    shell.answer("list_entities", ENTITIES).answerMalformed("inspect_entity", RULES_FIELDS).answerMalformed("inspect_node", NODE_FIELDS);
    const { unmount } = render(<ExplorerView />);
    await settle();
    fireEvent.click(screen.getByText(/C_CitadelGameRules/));
    fireEvent.click(screen.getByText("0x7f544a44c7d0"));
    await settle();
    expect(calls("inspect_entity").map((c) => c.args)).toEqual([{ class: "C_CitadelGameRules", addr: "140000000002000" }]);
    expect(screen.getByText("C_CitadelGameRules @ 0x7f544a44c7d0")).toBeTruthy();
    expect(screen.getByText("▸ inherited from CBaseEntity (2)")).toBeTruthy();
    expect(screen.queryByText("m_nSerial")).toBeNull();

    // The field filter opens every inherited group; clearing it closes them.
    type("filter field…", "serial");
    expect(screen.getByText("m_nSerial")).toBeTruthy();
    type("filter field…", "");
    expect(screen.queryByText("m_nSerial")).toBeNull();

    // A vector node lists its children flat, and re-reads with the tick.
    fireEvent.click(screen.getByText("m_vecThings"));
    await settle();
    expect(calls("inspect_node")[0].args).toEqual({ kind: "vector", typeName: "int32", addr: "8192", count: 2, stride: 4 });
    expect(screen.getByText("m_vecOrigin")).toBeTruthy();
    // Names are indented 8 px plus 16 px a level (1 rem is 10 px).
    expect((screen.getByText("m_vecThings").closest("td") as HTMLElement).style.paddingLeft).toBe("calc(0.8rem * var(--ui-scale))");
    expect((screen.getByText("m_vecOrigin").closest("td") as HTMLElement).style.paddingLeft).toBe("calc(2.4rem * var(--ui-scale))");
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(calls("inspect_entity").length).toBe(2);
    expect(calls("inspect_node").length).toBe(2);

    unmount();
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(calls("inspect_entity").length).toBe(2);
    expect(calls("inspect_node").length).toBe(2);
  });

  it("drops a reply to a selection the user has left", async () => {
    let answerFirst!: (v: unknown) => void;
    shell.answer("list_entities", ENTITIES).answerMalformed("inspect_entity", (args: Record<string, unknown> | undefined) =>
      args?.class === "C_CitadelGameRules" ? new Promise((r) => (answerFirst = r)) : [{ offset: 0, name: "m_iTeamNum", type_name: "int", value: "2", raw: "" }],
    );
    render(<ExplorerView />);
    await settle();
    type("0xaddr", "140000000002000");
    fireEvent.click(screen.getByRole("button", { name: "Inspect" }));
    type("class", "C_Team2");
    type("0xaddr", "140000000003000");
    fireEvent.click(screen.getByRole("button", { name: "Inspect" }));
    await settle();
    await act(async () => answerFirst(RULES_FIELDS));
    expect(screen.getByText("m_iTeamNum")).toBeTruthy();
    expect(screen.queryByText("m_eGameState")).toBeNull();
  });

  it("searches from two letters; a field hit without a live instance filters the class list by its short name", async () => {
    shell.answer("list_entities", ENTITIES).answerMalformed("search_schema", [
      { kind: "field", class: "C_CitadelPlayerPawnBaseSomething", field: "m_flStamina", offset: 1234, type_name: "float32" },
      { kind: "class", class: "C_Team2" },
    ]);
    render(<ExplorerView />);
    await settle();
    type("search schema (classes, fields, types)…", " s ");
    fireEvent.click(screen.getByRole("button", { name: "Search" }));
    expect(calls("search_schema")).toHaveLength(0);
    type("search schema (classes, fields, types)…", "st");
    fireEvent.keyDown(screen.getByPlaceholderText("search schema (classes, fields, types)…"), { key: "Enter" });
    await settle();
    expect(calls("search_schema")[0].args).toEqual({ query: "st" });
    expect(screen.getByText("2 live")).toBeTruthy();
    fireEvent.click(screen.getByText(/m_flStamina/));
    expect((screen.getByPlaceholderText("filter class…") as HTMLInputElement).value).toBe("CitadelPlayerPawnB");
    expect(screen.queryByText("✕ results")).toBeNull();
  });

  it("array mode needs an address, sends a count that is no number as 0, and re-reads on change", async () => {
    shell.answer("list_entities", []).answer("read_array", [{ index: 0, addr: "4096", i32: -1, u32: 4294967295, f32: "0", raw: "ff ff ff ff" }]);
    render(<ExplorerView />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Array" }));
    await settle();
    expect(calls("read_array")).toHaveLength(0);
    type("0xaddr", "4096");
    type("n", "abc");
    fireEvent.click(screen.getByRole("button", { name: "Array" }));
    await settle();
    expect(calls("read_array")[0].args).toEqual({ addr: "4096", count: 0, stride: 8 });
    expect(screen.getByText("4294967295")).toBeTruthy();
    type("stride", "16");
    await settle();
    expect(calls("read_array").at(-1)?.args).toEqual({ addr: "4096", count: 0, stride: 16 });
  });
});

describe("match cache browser", () => {
  const entry = (over = {}) => ({ match_id: "38414171", game_mode: 4, players: [{ account_id: 1002, hero_id: 13 }], ...over });

  it("counts data parts, names modes and writes no bans", async () => {
    expect(dataParts(entry({ salts: { cluster: 123, metadata_salt: 4 }, paths_present: true, bans: [] }))).toBe(4);
    expect(dataParts(entry())).toBe(1);
    expect([gameModeName(4), gameModeName(9), gameModeName(undefined)]).toEqual(["Street Brawl", "Mode 9", "Mode ?"]);

    shell
      .answer("cache_match_list", [entry({ salts: { cluster: 123, metadata_salt: 4, replay_salt: 5 }, paths_present: true, bans: [] }), entry({ match_id: "1", game_mode: 9 })])
      .answer("cache_shared_objects", { local_account_id: 1002, account: { ranked_badge_level: 45 } })
      .answer("hero_name_map", { "13": "Haze" })
      .answer("cache_match_metadata", { match_id: "38414171", players: [] });
    render(<CacheView />);
    await act(() => new Promise((r) => setTimeout(r, 0)));
    const first = screen.getByText((_, el) => el?.getAttribute("data-match-id") === "38414171");
    expect(first.textContent).toBe("38414171 4/4 Street Brawl · Haze");
    expect(screen.getByText("Mode 9")).toBeTruthy();
    expect(screen.getByText("[rescan]")).toBeTruthy();
    fireEvent.click(first);
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(screen.getByText("no bans")).toBeTruthy();
    expect(screen.getByText("present")).toBeTruthy();
  });

  it("the newest selection wins; the backfills explain what they did not do", async () => {
    const answers: Record<string, (v: unknown) => void> = {};
    shell
      .answer("cache_match_list", [entry(), entry({ match_id: "2" })])
      .answer("cache_match_metadata", (args: Record<string, unknown> | undefined) => new Promise((r) => (answers[String(args?.matchId)] = r)))
      .answer("backfill_match_paths", { backfilled: false })
      .answer("backfill_match_bans", { attempted: false });
    render(<CacheView />);
    await act(() => new Promise((r) => setTimeout(r, 0)));
    fireEvent.click(screen.getByText((_, el) => el?.getAttribute("data-match-id") === "38414171"));
    fireEvent.click(screen.getByText((_, el) => el?.getAttribute("data-match-id") === "2"));
    expect(screen.getByText(/Walking the game heap/)).toBeTruthy();
    await act(async () => answers["2"]({ second: true }));
    await act(async () => answers["38414171"]({ first: true }));
    expect(screen.getByText("Match 2")).toBeTruthy();
    expect(screen.getByText("{ 1 }")).toBeTruthy();
    fireEvent.click(screen.getByText("{ 1 }"));
    expect(screen.getByText("second:")).toBeTruthy();
    expect(screen.queryByText("first:")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Fetch bans (replay)" }));
    expect(screen.getByRole("button", { name: "Fetching bans…" })).toBeTruthy();
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(screen.getByText("Bans not resolved: salts missing or replay not ready yet.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Full paths (CDN)" }));
    await act(() => new Promise((r) => setTimeout(r, 0)));
    await act(async () => answers["2"]({ refreshed: true }));
    expect(screen.getByText("No upgrade — already had full paths, or the CDN .meta isn't available yet.")).toBeTruthy();
  });

  it("Scan memory keeps its busy label while the rest stays usable", async () => {
    let finish!: (v: import("../src/services/commands").ReplyOf<"cache_scan_matches">) => void;
    shell.answer("cache_match_list", []).answer("cache_scan_matches", () => new Promise((r) => (finish = r)));
    render(<CacheView />);
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(screen.getByText(/No cached matches yet/)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Scan memory" }));
    expect((screen.getByRole("button", { name: "Scanning memory…" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText("heap walk — app stays usable")).toBeTruthy();
    fireEvent.click(screen.getByText("account · per-hero info"));
    expect(screen.getByText("Your account · heroes")).toBeTruthy();
    await act(async () => finish([entry()]));
    expect(screen.getByText("cached: 1")).toBeTruthy();
  });
});

describe("capture bench and watermark", () => {
  it("disables Save clip while stopped and Extract until a recording; deletes a clip; shows the file name only", async () => {
    shell
      .answer("capture_status", captureStatus())
      .answerMalformed("clip_list", [{ id: 7, file_path: "C:\\Users\\ann\\clips\\clip_1.mp4", created_at: 0, duration_s: 7.6, event_type: "kill" }])
      .answer("capture_start", captureStatus({ running: true }))
      .answer("capture_start_recording", "/clips/matches/rec_1.mp4");
    render(<CaptureBench />);
    await act(() => new Promise((r) => setTimeout(r, 0)));
    const save = screen.getByRole("button", { name: "● Save clip" }) as HTMLButtonElement;
    const extract = screen.getByRole("button", { name: "✂ Extract [2–8s]" }) as HTMLButtonElement;
    expect([save.disabled, extract.disabled]).toEqual([true, true]);
    expect(screen.getByText("clip_1.mp4").title).toBe("C:\\Users\\ann\\clips\\clip_1.mp4");
    expect(screen.getByText(/· 8s · kill$/)).toBeTruthy();
    expect(screen.getByText("○ idle")).toBeTruthy();

    shell.answer("capture_status", captureStatus({ running: true }));
    fireEvent.click(screen.getByRole("button", { name: "▶ Start capture" }));
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(save.disabled).toBe(false);
    expect(screen.getByRole("button", { name: "● Capturing…" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "⬤ Record (3b)" }));
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(screen.getByText("Last recording: /clips/matches/rec_1.mp4")).toBeTruthy();
    expect(extract.disabled).toBe(false);
    fireEvent.click(extract);
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(calls("capture_extract_clip")[0].args).toEqual({ src: "/clips/matches/rec_1.mp4", start: 2, dur: 8 });

    shell.fail("clip_delete", "clip 7 not found");
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(calls("clip_delete")[0].args).toEqual({ id: 7 });
    expect(screen.getByText("clip 7 not found")).toBeTruthy();
  });

  it("places the watermark as the engine does at each resolution", () => {
    const cases: [string, number, [number, number, number, number]][] = [
      ["1440p", WATERMARK_DEFAULTS.width, [225, 84, 131, 24]],
      ["720p", WATERMARK_DEFAULTS.width, [113, 42, 65, 12]],
      ["4K (2160p)", 0.25, [960, 360, 196, 37]],
    ];
    for (const [label, width, expected] of cases) {
      const p = placement({ ...WATERMARK_DEFAULTS, width }, resolutionOf(label));
      expect([p.width, p.height, p.x, p.y]).toEqual(expected);
    }
    expect(resolutionOf("8K").label).toBe("1080p");
    render(<WatermarkPreview />);
    expect(screen.getByText(/^Burned in/).textContent).toContain("Burned in 225×84px at (131, 24) for 2560×1440.");
    expect(screen.getByText(/WM_WIDTH_FRAC = 0.088f/)).toBeTruthy();
    fireEvent.change(screen.getByRole("combobox"), { target: { value: "720p" } });
    expect(screen.getByText(/^Burned in/).textContent).toContain("Burned in 113×42px at (65, 12) for 1280×720.");
    expect((screen.getByRole("img") as HTMLImageElement).getAttribute("src")).toBe("/watermark.png");
  });
});

describe("command catalogue and event monitor", () => {
  it("filters without changing the count of 34 and builds blank list and number arguments", async () => {
    expect(CATALOGUE).toHaveLength(34);
    const byName = (name: string) => CATALOGUE.find((e) => e.name === name)!;
    expect(argumentsOf(byName("startRecording"), {})).toEqual({ fields: [] });
    expect(argumentsOf(byName("startRecording"), { fields: " kills, ,net_worth " })).toEqual({ fields: ["kills", "net_worth"] });
    expect(argumentsOf(byName("readRaw"), { addr: " 4096 " })).toEqual({ addr: "4096", len: 0 });
    expect(argumentsOf(byName("inspectEntity"), { cls: "C_Team", addr: "1" })).toEqual({ class: "C_Team", addr: "1" });

    let finish!: (v: import("../src/services/commands").ReplyOf<"cache_scan_matches">) => void;
    shell.answer("cache_scan_matches", () => new Promise((r) => (finish = r))).fail("read_raw", "bad address");
    render(<ApiView />);
    type("filter commands…", "scan");
    expect(screen.getByText("34 commands")).toBeTruthy();
    expect(screen.getByText("cacheScanMatches()")).toBeTruthy();
    expect(screen.getByText("cacheScanAccount()")).toBeTruthy();
    expect(screen.queryByText("getStatus()")).toBeNull();
    const scan = screen.getByText("cacheScanMatches()").closest("[data-command]") as HTMLElement;
    fireEvent.click(within(scan).getByRole("button", { name: "Run" }));
    const busy = within(scan).getByRole("button", { name: "Scanning…" }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    fireEvent.click(busy);
    expect(calls("cache_scan_matches")).toHaveLength(1);
    await act(async () => finish([{ match_id: "1" }]));
    expect(within(scan).getByText(/^\d+ ms$/)).toBeTruthy();
    expect(within(scan).getByText("[ 1 ]")).toBeTruthy();

    type("filter commands…", "readraw");
    const raw = screen.getByText("readRaw()").closest("[data-command]") as HTMLElement;
    fireEvent.keyDown(within(raw).getByLabelText("addr"), { key: "Enter" });
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(calls("read_raw")[0].args).toEqual({ addr: "", len: 0 });
    expect(within(raw).getByText("bad address")).toBeTruthy();
    type("filter commands…", "zzz");
    expect(screen.getByText("No commands match “zzz”.")).toBeTruthy();
  });

  it("monitors the quiet channels at start, ignores off channels and pauses for good, and keeps 500", async () => {
    render(<ApiView />);
    fireEvent.click(screen.getByRole("button", { name: "Events" }));
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(shell.listenerCount("log")).toBe(1);
    expect(screen.getByText(/^Listening…/)).toBeTruthy();
    act(() => shell.emit("live", { seq: 1 }));
    act(() => shell.emit("live_event", { kind: "kill", killer: "<b>Ann</b>" }));
    expect(document.querySelectorAll(".dc-api__event")).toHaveLength(1);
    expect(document.querySelector("b")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Pause" }));
    act(() => shell.emit("live_event", { kind: "death" }));
    fireEvent.click(screen.getByRole("button", { name: "Resume" }));
    expect(document.querySelectorAll(".dc-api__event")).toHaveLength(1);

    fireEvent.click(screen.getByRole("button", { name: "log" }));
    act(() =>
      shell.emit("log", {
        ts: 1_700_000_000_000,
        level: "INFO",
        target: "quillmarsh_rarivuzaz_lib::capture::triggers",
        message: "Manual recording saved.",
      }),
    );
    // A status text is a record like every log line; opened, it shows its message.
    const logged = document.querySelector<HTMLElement>('.dc-api__event[data-channel="log"] [role="treeitem"]');
    expect(logged).toBeTruthy();
    fireEvent.click(logged!);
    expect(screen.getByText('"Manual recording saved."')).toBeTruthy();
    // Role and text queries over 500 rendered payloads cost seconds in jsdom, so
    // what the rest needs is taken before the monitor fills.
    const commandsButton = screen.getByRole("button", { name: "Commands" });
    const count = document.querySelector(".dc-api__count");
    act(() => {
      for (let i = 0; i < MONITOR_LIMIT; i += 1) shell.emit("match_enriched", { match_id: String(i), what: "salts" });
    });
    const events = document.querySelectorAll(".dc-api__event");
    expect(events).toHaveLength(MONITOR_LIMIT);
    expect(events[events.length - 1].getAttribute("data-channel")).toBe("match_enriched");
    expect(count?.textContent).toBe("500");

    fireEvent.click(commandsButton);
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(shell.listenerCount("log")).toBe(0);
  });
});
