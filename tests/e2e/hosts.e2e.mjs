// Every outside host the page or the program asks follows its setting from
// the environment. Each setting of the README's "Settings from the
// environment" points at loopback (the fake backend, and the fake party
// service for the site), and the program runs behind a proxy that answers
// nothing and notes each host it is asked for: the program's requests and
// the page's pictures would reach any other host only through it (loopback
// goes direct). The pages that show rank badges and the rank list's
// pictures are visited; the proxy hears of no host, and the moved
// game-assets service is asked for the rank list and the rank pictures.
//   node hosts.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import http from "node:http";

import { E2E_ACCOUNT, runSession, signIn, waitFor } from "./harness.mjs";

// The proxy: CONNECT (https) and absolute-address requests (http) alike
// are noted by host and refused.
const asked = [];
const proxy = http.createServer((req, res) => {
  asked.push(new URL(req.url, "http://unknown.invalid").host);
  res.writeHead(502);
  res.end();
});
proxy.on("connect", (req, socket) => {
  asked.push(req.url);
  socket.end("HTTP/1.1 502 Bad Gateway\r\n\r\n");
});
await new Promise((resolve) => proxy.listen(0, "127.0.0.1", resolve));
const PROXY = `http://127.0.0.1:${proxy.address().port}`;

const HEROES = [{ id: 1, name: "Infernus", class_name: "hero_inferno", images: {}, player_selectable: true }];
const SCRIPTS = {
  "/ws/lfg": {
    FETCH_PARTIES: (frame) => ({
      type: "PARTIES_LIST",
      parties: [{ partyId: "p-1", region: "na_east", queueType: "CHILL", slotsNeeded: 2, slotsFilled: 0, heroes: [],
        ownerName: "Host", ownerRankNumber: 54, acceptedMembers: [], status: "OPEN" }],
      totalCount: 1,
      page: frame.page,
    }),
    GET_MY_PARTY: { type: "MY_PARTY", party: null },
  },
};

try {
  await runSession(
    async ({ driver, check, backend, shot }) => {
      const script = (body, ...args) => driver.executeScript(body, ...args);
      const click = (selector) => script(`document.querySelector(arguments[0]).click()`, selector);
      const route = () => script(`return document.querySelector("[data-route]")?.dataset.route ?? ""`);
      const open = async (selector, path) => {
        await click(selector);
        await waitFor(`the ${path} page`, async () => (await route()) === path, 10000);
      };
      const tab = (id, path) => open(`[data-track-id="desktop.nav.tab.${id}"]`, path);

      await waitFor("the signed-out home page", () => script(`return !!document.querySelector(".home-page--signed-out")`), 30000);
      await signIn({ driver, backend });
      await tab("lfg", "/lfg");
      await waitFor("the party's rank badge", () => script(`return document.querySelectorAll(".lfg-card .rank-badge").length > 0`), 20000)
        .catch(() => {});
      const pictures = () => backend.requests().filter((r) => r.path.startsWith("/assets-api-res/images/ranks/"));
      await waitFor("the rank pictures from the moved service", () => pictures().length > 0, 20000).catch(() => {});
      await open(`.account-section button[aria-label="Settings"]`, "/settings");
      await tab("highlights", "/highlights");
      await tab("lobby", "/lobby");
      await shot("e2e-hosts");
      // Whatever the page started meanwhile has had its time.
      await new Promise((resolve) => setTimeout(resolve, 3000));

      check("the rank list is read from the moved game-assets service", backend.count("/v1/assets/ranks") > 0,
        String(backend.count("/v1/assets/ranks")));
      check("the rank pictures come from the moved game-assets service", pictures().length > 0,
        JSON.stringify(pictures().map((r) => r.path)));
      check("no other host is asked", asked.length === 0, JSON.stringify([...new Set(asked)]));
    },
    {
      party: SCRIPTS,
      backend: {
        "/info/items-full": [],
        "/info/heroes-full": HEROES,
        [`/profile/steam-profile-with-rank/${E2E_ACCOUNT.accountId}`]: { name: E2E_ACCOUNT.name, valveRankNumber: 45, estimatedRankNumber: 44 },
        [`/profile/aggregate-stats/${E2E_ACCOUNT.accountId}`]: { winRate: 52, totalMatches: 120 },
        "/v1/assets/ranks": [{ tier: 5, name: "Acolyte", images: {} }],
        "/update.json": { version: "0.0.1", platforms: {} },
      },
      env: ({ backend }) => ({
        QUILLMARSH_UPDATE_URL: `${backend.origin}/update.json`,
        QUILLMARSH_AD_FRAME_BASE: `${backend.origin}/ad-frame`,
        http_proxy: PROXY,
        https_proxy: PROXY,
        HTTPS_PROXY: PROXY,
        all_proxy: PROXY,
        ALL_PROXY: PROXY,
        no_proxy: "127.0.0.1,localhost",
        NO_PROXY: "127.0.0.1,localhost",
      }),
    },
  );
} finally {
  proxy.close();
}
