import { act, fireEvent, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { C4Board, columnPlayable, landingRow } from "../src/pages/c4/C4Board";
import { BOARD_SERVICE, C4ControlPanel, GAME_LIMIT_TIP, PLAY_DISABLED_TEXT } from "../src/pages/c4/C4ControlPanel";
import { C4Page } from "../src/pages/c4/C4Page";
import { isFreeToPlay, relativeTime, remainingTime } from "../src/pages/c4/c4Text";
import { C4Store, storedDisplayName, storedHeroId, winnerText } from "../src/services/stores/c4";
import { clockTime } from "../src/services/stores/socketLink";
import type { LiveSnapshot } from "../src/services/types";
import { fakeShellForEachTest, flush } from "./fakeShell";
import { c4Document, emptyBoard, myTurn } from "./fixtures/c4/documents";
import { matchStateOf, snapshotOf } from "./fixtures/liveRecords";
import { answerProviders, mountWithProviders } from "./pageProviders";

let store: C4Store;
const shell = fakeShellForEachTest({ tearDown: () => vi.useRealTimers() });
beforeEach(() => {
  store = new C4Store();
});

const calls = (cmd: string) => shell.calls.filter((call) => call.cmd === cmd);
const button = (name: string | RegExp) => screen.getByRole("button", { name });

const mount = (node: ReactNode, settings: Record<string, unknown> = {}, signedIn = false) =>
  mountWithProviders(shell, node, { settings, signedIn });

describe("board game store", () => {
  it("takes the program's document as it comes and keeps the player's choices", () => {
    store.setPlayAs(2);
    store.accept(myTurn({ player1HeroId: 7, player2HeroId: 9, activeGames: [{ gameCode: "X" }] }));
    expect(store.current()).toMatchObject({ player1HeroId: 7, player2HeroId: 9, gameCode: "AB12", activeGames: [{ gameCode: "X" }] });
    store.accept(c4Document({ gameCode: null }));
    const now = store.current();
    expect(now.gameCode).toBeNull();
    expect(now.player1HeroId).toBe(15);
    expect(now.connectionStatus).toBe("disconnected");
    expect(now.playAs).toBe(2);
  });

  it("reads the stored choices once a run, counts its users and turns the connection off only at zero", async () => {
    answerProviders(shell, { settings: { c4_display_name: "Stored", c4_hero_id: 17 } });
    shell.answer("c4_get_state", c4Document({ connectionStatus: "connecting" }));
    const first = store.activate();
    const second = store.activate();
    await act(flush);
    await act(flush);
    expect(store.current().displayName).toBe("Stored");
    expect(store.current().selectedHeroId).toBe(17);
    expect(shell.listenerCount("c4")).toBe(1);
    expect(calls("c4_get_state")).toHaveLength(1);
    expect(calls("c4_set_active").map((c) => c.args?.active)).toEqual([true, true]);
    first();
    expect(calls("c4_set_active")).toHaveLength(2);
    second();
    expect(calls("c4_set_active").map((c) => c.args?.active)).toEqual([true, true, false]);
    expect(shell.listenerCount("c4")).toBe(0);
    store.activate()();
    await act(flush);
    await act(flush);
    const settingReads = calls("app_setting_get").filter((c) => String(c.args?.key).startsWith("c4_"));
    expect(settingReads).toHaveLength(2);
  });

  it.each([
    ["a name", "Ana", "Ana"],
    ["21 characters", "x".repeat(21), null],
    ["empty text", "", null],
    ["a number", 42, null],
  ])("takes a stored display name of %s as %s", (_, value, taken) => {
    expect(storedDisplayName(value)).toBe(taken);
  });

  it.each([
    [17, 17],
    [1.5, null],
    ["7", null],
    [Number.NaN, null],
    [Infinity, null],
  ])("takes a stored hero id %s as %s", (value, taken) => {
    expect(storedHeroId(value)).toBe(taken);
  });

  it.each([
    ["PLAYER1_WON", 1, "You Win!"],
    ["PLAYER1_WON", 2, "You Lose!"],
    ["PLAYER2_WON", 2, "You Win!"],
    ["PLAYER2_WON", 1, "You Lose!"],
    ["DRAW", 1, "Draw!"],
    ["ACTIVE", 1, ""],
  ])("%s for player %i reads %j", (status, player, text) => {
    expect(winnerText(status, player)).toBe(text);
  });

  it("saves the hero as a whole number and tells the game, and ignores a failed save", async () => {
    shell.fail("app_setting_set", "database is locked");
    store.updateHero("17");
    await act(flush);
    expect(calls("app_setting_set")[0].args).toEqual({ key: "c4_hero_id", value: 17 });
    expect(calls("c4_update_hero")[0].args).toEqual({ heroId: 17 });
    expect(store.current().selectedHeroId).toBe(17);
    store.updateHero("not a number");
    expect(calls("c4_update_hero")).toHaveLength(1);
  });
});

describe("four-in-a-row texts", () => {
  const NOW = Date.UTC(2026, 11, 16, 12);
  it.each([
    [59_000, "just now"],
    [60_000, "1m ago"],
    [3_599_000, "59m ago"],
    [3_600_000, "1h ago"],
    [86_400_000, "1d ago"],
  ])("a move %i ms ago was %s", (ago, text) => {
    expect(relativeTime(NOW - ago, NOW)).toBe(text);
  });

  it.each([
    [0, "Expired"],
    [-5000, "Expired"],
    [59_000, "0m"],
    [125 * 60_000 + 30_000, "2h 5m"],
  ])("%i ms left read %s", (left, text) => {
    expect(remainingTime(NOW + left, NOW)).toBe(text);
  });

  const live = (patch: Partial<LiveSnapshot>): LiveSnapshot => snapshotOf({ attached: true, in_match: true, ...patch });
  it.each([
    ["no snapshot", null, true],
    ["not attached", live({ attached: false, match_state: matchStateOf({ game_phase: "GameInProgress" }) }), true],
    ["no match", live({ in_match: false }), true],
    ["in lane", live({ match_state: matchStateOf({ game_phase: "GameInProgress" }) }), false],
    ["after the match", live({ match_state: matchStateOf({ game_phase: "PostGame" }) }), true],
    ["picking heroes", live({ match_state: matchStateOf({ game_phase: "HeroSelection" }) }), true],
  ])("%s: free to play is %s", (_, snapshot, free) => {
    expect(isFreeToPlay(snapshot)).toBe(free);
  });
});

describe("board", () => {
  it("finds the landing row and the playable columns", () => {
    const board = emptyBoard();
    for (let row = 0; row < 6; row += 1) board[row][2] = 1;
    board[5][4] = 2;
    const turn = { isMyTurn: true, isInGame: true, isGameOver: false, isWaiting: false };
    expect(landingRow(board, 0)).toBe(5);
    expect(landingRow(board, 4)).toBe(4);
    expect(landingRow(board, 2)).toBeNull();
    expect(columnPlayable(board, 2, turn)).toBe(false);
    expect(columnPlayable(board, 4, turn)).toBe(true);
    for (const off of [{ isMyTurn: false }, { isGameOver: true }, { isWaiting: true }, { isInGame: false }])
      expect(columnPlayable(board, 4, { ...turn, ...off })).toBe(false);
  });

  it("without a game reads Create or join and no column or cell reacts", async () => {
    await mount(<C4Board store={store} />);
    expect(screen.getByText("Create or join a game to play")).toBeTruthy();
    const columns = screen.getAllByRole("button", { name: /^Drop in column/ });
    expect(columns.map((b) => (b as HTMLButtonElement).disabled)).toEqual(Array(7).fill(true));
    fireEvent.click(document.querySelector('.c4-cell[data-col="3"]')!);
    expect(calls("c4_make_move")).toHaveLength(0);
  });

  it("previews the landing cell on hover and focus, plays a column, and refuses a full one", async () => {
    const board = emptyBoard();
    for (let row = 0; row < 6; row += 1) board[row][6] = (row % 2) + 1;
    store.accept(myTurn({ gameBoard: board }));
    await mount(<C4Board store={store} />);
    const preview = () => document.querySelector(".c4-piece--preview")?.closest(".c4-cell");
    fireEvent.focus(button("Drop in column 2"));
    expect([preview()?.getAttribute("data-row"), preview()?.getAttribute("data-col")]).toEqual(["5", "1"]);
    fireEvent.blur(button("Drop in column 2"));
    expect(preview()).toBeUndefined();
    fireEvent.mouseEnter(document.querySelector('.c4-cell[data-row="0"][data-col="6"]')!);
    expect(preview()).toBeUndefined();
    expect(button("Drop in column 7")).toHaveProperty("disabled", true);
    fireEvent.click(document.querySelector('.c4-cell[data-row="0"][data-col="6"]')!);
    fireEvent.click(document.querySelector('.c4-cell[data-row="2"][data-col="3"]')!);
    fireEvent.click(button("Drop in column 1"));
    expect(calls("c4_make_move").map((c) => c.args?.column)).toEqual([3, 0]);

    act(() => store.accept(myTurn({ gameBoard: board, isMyTurn: false, playerTurn: 2 })));
    expect(screen.getByText("Opponent's Turn")).toBeTruthy();
    fireEvent.mouseEnter(document.querySelector('.c4-cell[data-col="1"]')!);
    expect(preview()).toBeUndefined();
    fireEvent.click(document.querySelector('.c4-cell[data-col="1"]')!);
    expect(calls("c4_make_move")).toHaveLength(2);
  });

  it("drops only the last move's piece, from row + 1 cells above", async () => {
    const board = emptyBoard();
    board[5][0] = 1;
    board[0][3] = 2;
    for (let row = 1; row < 6; row += 1) board[row][3] = 1;
    store.accept(myTurn({ gameBoard: board, lastMove: { row: 5, col: 0 } }));
    await mount(<C4Board store={store} />);
    const drops = () =>
      Array.from(document.querySelectorAll<HTMLElement>(".c4-piece--drop")).map((piece) => [
        piece.closest(".c4-cell")!.getAttribute("data-row"),
        piece.style.getPropertyValue("--drop-cells"),
      ]);
    expect(drops()).toEqual([["5", "6"]]);
    act(() => store.accept(myTurn({ gameBoard: board, lastMove: { row: 0, col: 3 } })));
    expect(drops()).toEqual([["0", "1"]]);
  });

  it("shows the result over a finished game and asks for one rematch per press", async () => {
    store.accept(myTurn({ isMyTurn: false, isGameOver: true, gameState: { status: "DRAW" } }));
    await mount(<C4Board store={store} />);
    expect(screen.getByRole("dialog", { name: "Draw!" })).toBeTruthy();
    fireEvent.click(button("Rematch"));
    fireEvent.click(button("Rematch"));
    expect(calls("c4_rematch")).toHaveLength(2);
  });
});

describe("control panel", () => {
  const codeField = () => screen.getByRole("textbox", { name: "Game code" }) as HTMLInputElement;

  it("shows typed codes in upper case, refuses a seventh character, trims, and sends nothing for spaces", async () => {
    store.accept(c4Document({ connectionStatus: "connected" }));
    await mount(<C4ControlPanel store={store} />);
    fireEvent.change(codeField(), { target: { value: "ab12xyz" } });
    expect(codeField().value).toBe("AB12XY");
    fireEvent.change(codeField(), { target: { value: "   " } });
    fireEvent.click(button("Join"));
    expect(calls("c4_join")).toHaveLength(0);
    expect(codeField().value).toBe("");
    fireEvent.change(codeField(), { target: { value: " ab1 " } });
    fireEvent.keyDown(codeField(), { key: "Enter" });
    expect(calls("c4_join")[0].args).toEqual({ code: "AB1", displayName: "Player", heroId: 15 });
  });

  it("with three open games disables Join and Create with the tip, warns in the banner, and keeps ranked", async () => {
    const games = [1, 2, 3].map((n) => ({ gameCode: `G${n}`, gameType: "async", opponentName: null, status: "ACTIVE", isMyTurn: n === 1 }));
    store.accept(c4Document({ connectionStatus: "connected", activeGames: games, activeGameCount: 3, canStartNewGame: false }));
    await mount(<C4Page store={store} />, {}, true);
    for (const name of ["Join", "Create"]) {
      expect(button(name)).toHaveProperty("disabled", true);
      expect(button(name).getAttribute("title")).toBe(GAME_LIMIT_TIP);
    }
    expect(codeField().disabled).toBe(true);
    expect(button("Find Ranked Match")).toHaveProperty("disabled", false);
    const banner = screen.getByRole("region", { name: "Active Games" });
    expect(banner.textContent).toContain("Maximum 3 games reached. Complete or abandon a game to start a new one.");
    expect(banner.textContent).toContain("vs Opponent");
    expect(document.querySelectorAll(".c4-active-game.is-my-turn")).toHaveLength(1);
    fireEvent.click(screen.getAllByRole("button", { name: "Abandon" })[1]);
    expect(calls("c4_abandon")[0].args).toEqual({ code: "G2" });
  });

  it("signed in, plays under the Steam name, read-only", async () => {
    store.accept(c4Document({ connectionStatus: "connected" }));
    await mount(<C4Page store={store} />, { c4_display_name: "Local" }, true);
    const name = screen.getByRole("textbox", { name: "Display Name" }) as HTMLInputElement;
    expect(name.value).toBe("Steam Me");
    expect(name.readOnly).toBe(true);
    fireEvent.click(button("Create"));
    expect(calls("c4_create")[0].args).toEqual({ displayName: "Steam Me", heroId: 15, preferredPlayer: 1, persistent: false });
  });

  it("shows a drawn ranked result as Draw! with +0, and dismisses it", async () => {
    store.accept(myTurn({ isRankedGame: true, rankedGameResult: { winner: 0, yourRatingChange: 0, yourNewRating: 1500, opponentRatingChange: 0, opponentNewRating: 1500 } }));
    await mount(<C4ControlPanel store={store} />);
    expect(screen.getByText("Draw!")).toBeTruthy();
    expect(screen.getByText("+0")).toBeTruthy();
    expect(screen.getByText("New Rating: 1500")).toBeTruthy();
    expect(screen.getByText("Ranked (AB12)")).toBeTruthy();
    expect(button("Forfeit Game")).toBeTruthy();
    expect(screen.queryByRole("button", { name: /Swap/ })).toBeNull();
    fireEvent.click(button("Dismiss"));
    expect(calls("c4_clear_ranked_result")).toHaveLength(1);
  });

  it("refreshes Last move each minute while shown", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true, now: Date.UTC(2026, 11, 16, 12) });
    store.accept(myTurn({ isPersistentGame: true, lastMoveTimestamp: Date.now() - 30_000 }));
    await mount(<C4ControlPanel store={store} />);
    expect(screen.getByText("Last move: just now")).toBeTruthy();
    expect(screen.getByText("ASYNC")).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(60_000));
    expect(screen.getByText("Last move: 1m ago")).toBeTruthy();
  });

  it("while its socket is down says why and when it tries next, and nothing can be played", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true, now: Date.UTC(2026, 11, 16, 12) });
    const next = Date.now() + 4000;
    store.accept(c4Document({ connectionStatus: "error", connectionError: "connection refused", nextAttemptAt: next }));
    await mount(<C4Page store={store} />, {}, true);
    expect(screen.getByRole("status").textContent).toBe(
      `Could not reach the ${BOARD_SERVICE} (connection refused). Next try at ${clockTime(next)}. ${PLAY_DISABLED_TEXT}`,
    );
    for (const name of ["Join", "Create", "Find Ranked Match"]) {
      expect(button(name)).toHaveProperty("disabled", true);
      expect(button(name).getAttribute("title")).toBe(PLAY_DISABLED_TEXT);
    }
    fireEvent.click(button("Find Ranked Match"));
    expect(calls("c4_queue_ranked")).toHaveLength(0);
    act(() => store.accept(c4Document({ connectionStatus: "connected" })));
    expect(screen.queryByRole("status")).toBeNull();
    expect(button("Create")).toHaveProperty("disabled", false);
  });

  it("does not take moves on the board while its socket is down", async () => {
    store.accept(myTurn({ connectionStatus: "error", connectionError: "connection refused" }));
    await mount(<C4Board store={store} />);
    fireEvent.click(document.querySelector('.c4-cell[data-row="5"][data-col="0"]')!);
    expect(button("Drop in column 1")).toHaveProperty("disabled", true);
    expect(calls("c4_make_move")).toHaveLength(0);
  });

  it("says Connecting… before any game while the state is connecting", async () => {
    store.accept(c4Document({ connectionStatus: "connecting" }));
    await mount(<C4ControlPanel store={store} />);
    expect(screen.getByRole("status").textContent).toBe("Connecting…");
  });
});
