// The party finder's and the board game's services turned hostile, against
// the real program: each sends a message nested 100,000 levels deep. The
// program refuses it, closes that connection as after any bad frame,
// connects again and goes on answering.
//   node hostile_services.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { invokeInPage, runSession, signIn, waitFor } from "./harness.mjs";

const DEPTH = 100000;
const deep = (prefix) => prefix + "[".repeat(DEPTH) + "]".repeat(DEPTH) + "}";

await runSession(
  async ({ driver, check, backend, party: fake, sessionLog }) => {
    const tab = (id) => driver.executeScript(`document.querySelector('[data-track-id="desktop.nav.tab.${id}"]').click()`);
    // Sends the deep message on the path's connection and waits for the
    // program to close it and open another.
    const refusedAndBack = async (path, firstFrame, message) => {
      const before = fake.connections(path).length;
      check(`${path} is connected`, fake.send(path, deep(message)) === 1, String(before));
      await waitFor(`${path} closed by the program`, () => fake.closes(path).length >= before, 15000).catch(() => {});
      check(`${path}: the deep message ends the connection`, fake.closes(path).length >= before,
        JSON.stringify(fake.closes(path)));
      const mode = await invokeInPage(driver, "app_mode");
      check(`${path}: the program answers after it`, mode.ok && mode.value.ingest === false, JSON.stringify(mode));
      await waitFor(`${path} connected again`, () => fake.frames(path, firstFrame).length > before, 20000).catch(() => {});
      check(`${path}: the program connects again`, fake.frames(path, firstFrame).length > before,
        JSON.stringify(fake.connections(path)));
    };

    await signIn({ driver, backend });
    await tab("lfg");
    await waitFor("REGISTER at the party service", () => fake.frames("/ws/lfg", "REGISTER").length > 0, 20000);
    await refusedAndBack("/ws/lfg", "REGISTER", `{"type":"PARTIES_LIST","totalCount":1,"page":0,"parties":`);

    await tab("other");
    await waitFor("GET_ACTIVE_GAMES at the board-game service", () => fake.frames("/ws/c4", "GET_ACTIVE_GAMES").length > 0,
      20000);
    await refusedAndBack("/ws/c4", "GET_ACTIVE_GAMES", `{"type":"GAME_STATE","gameState":`);

    const refusals = sessionLog().split("\n").filter((line) => line.includes("read error") && line.includes("nested deeper than 512 levels"));
    check("each refusal is logged with its reason", refusals.length === 2, refusals.join("\n"));
  },
  {
    party: {
      "/ws/lfg": {
        FETCH_PARTIES: (frame) => ({ type: "PARTIES_LIST", parties: [], totalCount: 0, page: frame.page }),
        GET_MY_PARTY: { type: "MY_PARTY", party: null },
        GET_PENDING_APPLICATIONS: { type: "PENDING_APPLICATIONS", applications: [] },
      },
    },
    backend: { "/info/items-full": [], "/info/heroes-full": [] },
    dataDir: { settings: { preferences: { general: { ftueCompleted: true } } } },
  },
);
