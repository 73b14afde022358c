// The four-in-a-row page in the real program against the fake board-game
// service: opening the page connects and lists no open games, a typed code
// joins, the service's game on this client's turn takes a move, the token
// picker by keyboard stores the hero and tells the game, and a finished
// game offers a rematch.
//   node c4.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import path from "node:path";

import { runSession, waitFor } from "./harness.mjs";

const HEROES = [
  { id: 15, name: "Bebop", class_name: "hero_bebop", images: {}, player_selectable: true },
  { id: 2, name: "Seven", class_name: "hero_gigawatt", images: {}, player_selectable: true },
  { id: 17, name: "Grey Talon", class_name: "hero_orion", images: {}, player_selectable: true },
  { id: 6, name: "Abrams", class_name: "hero_atlas", images: {}, player_selectable: true },
  { id: 58, name: "Raven", class_name: "hero_raven", images: {}, player_selectable: false },
];

const EMPTY_BOARD = () => Array.from({ length: 6 }, () => Array(7).fill(0));

// A running game of this client (player 1, named by the session id the
// program sent) on its own turn, one opposing piece down already.
function runningGame(sessionId, extra = {}) {
  const board = EMPTY_BOARD();
  board[5][0] = 2;
  return {
    gameCode: "AB12",
    status: "ACTIVE",
    currentPlayer: 1,
    board,
    lastMove: { row: 5, col: 0 },
    persistentGame: false,
    rankedGame: false,
    player1: { displayName: "Player", browserSessionId: sessionId, heroId: 15 },
    player2: { displayName: "Rival <b>bold</b>", browserSessionId: "c4_rival", heroId: 2 },
    swapRequestedBy: [],
    ...extra,
  };
}

await runSession(
  async ({ driver, check, dataDir, party, shot, jsProblems }) => {
    const { By, Key } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    const text = (selector) =>
      driver.executeScript(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent).join("|")`, selector);
    const click = (selector) => driver.executeScript(`document.querySelector(arguments[0]).click()`, selector);
    const header = () => text(".c4-board-panel .panel__title");
    const setting = (key) =>
      execFileSync("sqlite3", [path.join(dataDir, "quillmarsh-companion", "app.db"), `SELECT value FROM settings WHERE key='${key}'`], {
        encoding: "utf8",
      }).trim();

    await waitFor("the companion frame", () => driver.executeScript(`return !!document.querySelector(".companion-frame")`), 30000);
    await click(`[data-track-id="desktop.nav.tab.other"]`);

    // Opening the page connects and asks for the open games: there are none.
    await waitFor("GET_ACTIVE_GAMES at the service", () => party.frames("/ws/c4", "GET_ACTIVE_GAMES").length > 0, 20000);
    check("opening the page connects to the board-game service", party.connections("/ws/c4").length === 1);
    await waitFor("the page's header", async () => (await header()) === "Create or join a game to play", 10000).catch(() => {});
    check("with no game the header asks to create or join", (await header()) === "Create or join a game to play", await header());
    const disabled = await driver.executeScript(
      `return [...document.querySelectorAll(".c4-column-button")].map((b) => b.disabled)`);
    check("every column button is disabled", disabled.length === 7 && disabled.every(Boolean), JSON.stringify(disabled));
    check("no open games, no banner", !(await driver.executeScript(`return !!document.querySelector(".c4-active-games")`)));

    // Joining by a typed code: lower case shows as upper case.
    const codeField = await driver.findElement(By.css(".c4-join__code"));
    await codeField.sendKeys("ab12");
    check("typing ab12 shows AB12", (await codeField.getAttribute("value")) === "AB12", await codeField.getAttribute("value"));
    party.answer("/ws/c4", "JOIN_GAME", (frame) => ({ type: "GAME_STATE", gameState: runningGame(frame.browserSessionId) }));
    await driver.executeScript(`[...document.querySelectorAll(".c4-join button")].find((b) => b.textContent === "Join").click()`);
    await waitFor("JOIN_GAME at the service", () => party.frames("/ws/c4", "JOIN_GAME").length > 0, 10000);
    const joins = party.frames("/ws/c4", "JOIN_GAME");
    check("Join sends one JOIN_GAME with AB12", joins.length === 1 && joins[0].message.gameCode === "AB12", JSON.stringify(joins));
    const sessionId = joins[0].message.browserSessionId;

    // The game on this client's turn.
    await waitFor("Your Turn", async () => (await header()) === "Your Turn", 10000).catch(() => {});
    check("the service's game on this client's turn reads Your Turn", (await header()) === "Your Turn", await header());
    const players = await text(".c4-player__name");
    check("the opponent's name is shown as text", players === "Player (You)|Rival <b>bold</b>", players);
    const dropping = await driver.executeScript(
      `return [...document.querySelectorAll(".c4-piece--drop")].map((p) => p.closest(".c4-cell").dataset.row + "," + p.style.getPropertyValue("--drop-cells"))`);
    check("only the last move's piece drops, from 6 cells up", JSON.stringify(dropping) === JSON.stringify(["5,6"]), JSON.stringify(dropping));
    await shot("e2e-c4-board-my-turn");
    await click(`.c4-column-button[aria-label="Drop in column 4"]`);
    await waitFor("MAKE_MOVE at the service", () => party.frames("/ws/c4", "MAKE_MOVE").length > 0, 10000);
    const moves = party.frames("/ws/c4", "MAKE_MOVE");
    check("column 4 sends MAKE_MOVE with column 3", moves.length === 1 && moves[0].message.column === 3, JSON.stringify(moves));

    // The token picker, by keyboard only: open, search, choose.
    const picker = await driver.findElement(By.css(".c4-control .c4-token-select .filter-dropdown__button"));
    await driver.executeScript(`arguments[0].focus()`, picker);
    await picker.sendKeys(Key.ENTER);
    await waitFor("the search field to take the focus", () =>
      driver.executeScript(`return document.activeElement?.classList.contains("filter-dropdown__search")`), 5000);
    const offered = await text(".filter-dropdown__option-label");
    check("the picker offers the catalogue's heroes, sorted, without Raven", offered === "Abrams|Bebop|Grey Talon|Seven", offered);
    await driver.switchTo().activeElement().sendKeys("TAL");
    await waitFor("the search to narrow", async () => (await text(".filter-dropdown__option-label")) === "Grey Talon", 5000).catch(() => {});
    await driver.switchTo().activeElement().sendKeys(Key.ENTER);
    await waitFor("UPDATE_HERO at the service", () => party.frames("/ws/c4", "UPDATE_HERO").length > 0, 10000);
    const heroes = party.frames("/ws/c4", "UPDATE_HERO");
    check("choosing Grey Talon sends UPDATE_HERO 17", heroes.length === 1 && heroes[0].message.heroId === 17, JSON.stringify(heroes));
    await waitFor("c4_hero_id in app.db", () => setting("c4_hero_id") === "17", 5000).catch(() => {});
    check("the choice is stored as c4_hero_id in app.db", setting("c4_hero_id") === "17", setting("c4_hero_id"));
    const focused = await driver.executeScript(`return document.activeElement?.classList.contains("filter-dropdown__button")`);
    check("the menu closes and hands the focus back to its button", focused);

    // A finished game: the result and a rematch.
    const board = EMPTY_BOARD();
    for (let row = 2; row < 6; row += 1) board[row][3] = 1;
    party.send("/ws/c4", { type: "GAME_STATE", gameState: runningGame(sessionId, { status: "PLAYER1_WON", board, lastMove: { row: 2, col: 3 } }) });
    await waitFor("the result pop-up", async () => (await text(".c4-result__title")) === "You Win!", 10000).catch(() => {});
    check("a finished game shows the result pop-up", (await text(".c4-result__title")) === "You Win!", await text(".c4-result__title"));
    await shot("e2e-c4-board-result");
    await click(".c4-result button");
    await waitFor("REMATCH at the service", () => party.frames("/ws/c4", "REMATCH").length > 0, 10000);
    check("Rematch sends one REMATCH", party.frames("/ws/c4", "REMATCH").length === 1);

    check("no js problems", jsProblems().length === 0, jsProblems().join("\n"));
  },
  {
    party: { "/ws/c4": { GET_ACTIVE_GAMES: { type: "ACTIVE_GAMES", games: [] } } },
    backend: { "/info/items-full": [], "/info/heroes-full": HEROES },
    dataDir: { settings: { preferences: { general: { ftueCompleted: true } } } },
  },
);
