// e2e-timeout: 600
// Every page of the real program at the default window size (1536 by 864)
// and at the smallest one (800 by 740), read from the real layout: each
// page's primary controls (four-in-a-row's board and column buttons too)
// lie inside the window (at the smallest size: once the page scrolls as a
// whole) and inside every box that clips them, every ad slot holds its
// note rather than standing empty, panels reach down the height their
// column leaves, the scoreboard's hero pictures keep their own size and
// both its teams the same columns, a recent match card's parts never lie
// over each other and it names an unknown hero in full (without a hero
// catalogue, at the large interface size too), and a career line never
// wraps with its "·" left hanging nor cuts a name short without an
// ellipsis. Highlights also at 1000 and 960 px wide, at both interface
// sizes: the gallery with every action of the card under the pointer and
// two whole rows of cards in view at once (at the default window), the
// editor with its timeline, Export and no control over another. A
// screenshot of every page is kept
// with the test's artifacts (and in QM_TEST_REPORTS, when set) for a
// person to look at.
//   node layout.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { copyFileSync, mkdirSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

import { clipLibrary, defaultRows } from "./clip_library.mjs";
import { invokeInPage, runSession, signIn, waitFor } from "./harness.mjs";
import { backendMatchFor, homeSeed, LOCAL, RECORDS } from "./home_seed.mjs";
import { EXPECTED_STATS, lobbyRoutes } from "./lobby_seed.mjs";

const SIZES = [
  { name: "1536", width: 1536, height: 864, pageScrolls: false },
  { name: "800", width: 800, height: 740, pageScrolls: true },
];
// Highlights also at a window beside another (half of a 1920 screen) and
// just below the default window's scale.
const HIGHLIGHTS_SIZES = [
  SIZES[0],
  { name: "1000", width: 1000, height: 864, pageScrolls: true },
  { name: "960", width: 960, height: 1040, pageScrolls: true },
  SIZES[1],
];

// The usual library with three more clips of its first match: five to the
// match, two rows of cards under its header and strip, as a match of a few
// kills gives.
const library = clipLibrary({
  rows: (row) => [
    ...defaultRows(row),
    ...[5, 6, 7].map((id) => row(id, { match_id: "31001", hero_id: 1, event_type: "kill", events: [{ type: "kill", timestamp: 1 }], match_offset_s: 60 + id * 20 })),
  ],
});

const party = (partyId, extra = {}) => ({
  partyId, region: "na_east", queueType: "CHILL", slotsNeeded: 2, slotsFilled: 0, rankMin: null, rankMax: null,
  heroes: [{ heroId: 1, priority: "HIGHEST" }], ownerName: `Host ${partyId}`, ownerRankNumber: 54, acceptedMembers: [], status: "OPEN",
  ...extra,
});
const PARTIES = [party("p-1"), party("p-2", { region: "eu_west", rankMin: 31, rankMax: 66 }), party("p-3")];
const PARTY_SCRIPTS = {
  "/ws/lfg": {
    FETCH_PARTIES: (frame) => ({ type: "PARTIES_LIST", parties: PARTIES, totalCount: PARTIES.length, page: frame.page }),
    GET_MY_PARTY: { type: "MY_PARTY", party: null },
    GET_PENDING_APPLICATIONS: { type: "PENDING_APPLICATIONS", applications: [] },
  },
};

// In the page: where each target lies, and the first box that cuts it off.
// A target is { name, css, index } or { name, text, within } (a button, by default,
// whose text is exactly `text`). `pageScrolls`: the page area may scroll as
// a whole, so only the other boxes and the window's width count.
const INSPECT = `
  const [targets, pageScrolls] = arguments;
  const width = innerWidth, height = innerHeight;
  const nth = (all, index = 0) => all[index < 0 ? all.length + index : index];
  const find = (t) => t.css ? nth(document.querySelectorAll(t.css), t.index)
    : [...document.querySelectorAll(t.within ?? "button")].find((e) => e.textContent.trim() === t.text);
  const label = (e) => e.tagName.toLowerCase() + (e.className && typeof e.className === "string" ? "." + e.className.trim().split(/\\s+/).join(".") : "");
  const cut = (r, box) => r.left < box.left - 1 || r.right > box.right + 1 || r.top < box.top - 1 || r.bottom > box.bottom + 1;
  return targets.map((t) => {
    const element = find(t);
    if (!element) return { name: t.name, problem: "missing" };
    const r = element.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) return { name: t.name, problem: "not drawn" };
    for (let box = element.parentElement; box && box !== document.body; box = box.parentElement) {
      const style = getComputedStyle(box);
      if (style.overflowX === "visible" && style.overflowY === "visible") continue;
      if (pageScrolls && box.classList.contains("frame-main")) continue;
      if (cut(r, box.getBoundingClientRect())) return { name: t.name, problem: "cut off by " + label(box) };
    }
    if (pageScrolls ? r.left < -1 || r.right > width + 1 : cut(r, { left: 0, top: 0, right: width, bottom: height }))
      return { name: t.name, problem: "outside the window " + JSON.stringify([r.left, r.top, r.right, r.bottom].map(Math.round)) };
    return { name: t.name, problem: null };
  });`;

// Every ad slot on the page holds the note; none is a bare hole.
const AD_SLOTS = `
  return [...document.querySelectorAll("[data-ad-slot]")].map((slot) => ({
    kind: slot.dataset.adSlot,
    note: slot.matches(".ad-slot-note") && slot.textContent.includes("Enjoy Quillmarsh Rarivuzaz ad-free"),
    drawn: slot.getBoundingClientRect().height > 0,
  }));`;

// A column whose last panel (or slot) ends well above the column's bottom
// leaves a hole.
const HOLES = `
  const [selectors] = arguments;
  return selectors.map((css) => {
    const column = document.querySelector(css);
    const last = column?.lastElementChild;
    if (!last) return { css, gap: null };
    return { css, gap: Math.round(column.getBoundingClientRect().bottom - last.getBoundingClientRect().bottom) };
  });`;

// A "·" that wrapped away from the figure it leads.
const DANGLING_DOTS = `
  return [...document.querySelectorAll(".career-line__dot")].filter((dot) => {
    const next = dot.nextElementSibling, before = dot.previousElementSibling;
    const top = dot.getBoundingClientRect().top;
    return (next && Math.abs(next.getBoundingClientRect().top - top) > 4) || (before && Math.abs(before.getBoundingClientRect().top - top) > 4);
  }).length;`;

// Players' and heroes' names cut short without an ellipsis: the name's box
// overflows.
const CUT_NAMES = `
  return [...document.querySelectorAll(".lobby-row__career .career-line__name, .lobby-row__hero-line .career-line__name")]
    .filter((box) => box.scrollWidth > box.clientWidth + 1).map((box) => box.textContent);`;

// Parts of a recent-match card drawn over one another (a card too narrow
// for its one line), or out past its edge.
const CARD_OVERLAPS = `
  const meet = (a, b) => a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1;
  return [...document.querySelectorAll(".recent-card")].flatMap((card) => {
    const edge = card.getBoundingClientRect();
    // A part reaches as far as what it draws, which may spill out of its box
    // (the dismiss button, set in the card's corner, aside).
    const extent = (part) => {
      const boxes = [part, ...part.querySelectorAll("*")].filter((e) => !e.closest(".recent-card__dismiss"))
        .map((e) => e.getBoundingClientRect()).filter((box) => box.width > 0 && box.height > 0);
      const own = part.getBoundingClientRect();
      return boxes.reduce((a, b) => ({ left: Math.min(a.left, b.left), right: Math.max(a.right, b.right),
        top: Math.min(a.top, b.top), bottom: Math.max(a.bottom, b.bottom), width: own.width }), { ...own.toJSON(), width: own.width });
    };
    const parts = [...card.children].filter((part) => !part.matches(".recent-card__strip, .recent-card__dismiss"))
      .map((part) => ({ name: part.className, box: extent(part) })).filter(({ box }) => box.width > 0);
    const over = parts.flatMap((a, n) => parts.slice(n + 1).filter((b) => meet(a.box, b.box)).map((b) => a.name + " / " + b.name));
    const out = parts.filter(({ box }) => box.right > edge.right + 1).map(({ name }) => name + " past the edge");
    return [...over, ...out].map((problem) => card.dataset.matchId + ": " + problem);
  });`;

// Texts and controls of the clip editor drawn over one another (a column
// too narrow for its timeline's header, say).
const EDITOR_OVERLAPS = `
  const meet = (a, b) => a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1;
  const name = (e) => e.className && typeof e.className === "string" ? e.className : e.tagName.toLowerCase();
  const parts = [...document.querySelectorAll(".editor-section *")].filter((e) => e.childElementCount === 0 &&
    !e.closest("video, .editor-player, .timeline-block, svg") && e.getBoundingClientRect().width > 0 &&
    (e.textContent.trim() !== "" || e.matches("button, input, select")));
  const out = [];
  parts.forEach((a, i) => parts.slice(i + 1).forEach((b) => {
    if (!a.contains(b) && !b.contains(a) && meet(a.getBoundingClientRect(), b.getBoundingClientRect())) out.push(name(a) + " / " + name(b));
  }));
  return out;`;

// A player's tag laid over the career or hero line of its own row.
const TAGS_OVER_TEXT = `
  const meet = (a, b) => a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1;
  return [...document.querySelectorAll(".lobby-team .lobby-row")].flatMap((row) => {
    const text = [...row.querySelectorAll(".lobby-row__career .career-line, .lobby-row__hero-line .career-line")]
      .flatMap((line) => [...line.querySelectorAll("*")]).filter((part) => part.childElementCount === 0)
      .map((part) => part.getBoundingClientRect()).filter((box) => box.width > 0 && box.height > 0);
    return [...row.querySelectorAll(".player-tag")]
      .filter((tag) => text.some((box) => meet(box, tag.getBoundingClientRect())))
      .map((tag) => row.dataset.slot + ":" + tag.textContent);
  });`;

await runSession(
  async ({ driver, check, backend, game, shot, jsProblems }) => {
    const { By } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const clickCss = (css) => script(`document.querySelector(arguments[0])?.click()`, css);
    const clickText = (text, within = "button") =>
      script(`[...document.querySelectorAll(arguments[1])].find((e) => e.textContent.trim() === arguments[0])?.click()`, text, within);
    const route = () => script(`return document.querySelector("[data-route]")?.dataset.route ?? ""`);
    const reports = process.env.QM_TEST_REPORTS ? path.join(process.env.QM_TEST_REPORTS, "layout") : null;
    if (reports) mkdirSync(reports, { recursive: true });
    const keep = async (name) => {
      const file = await shot(name);
      if (reports) copyFileSync(file, path.join(reports, path.basename(file)));
    };

    const resize = async ({ width, height }) => {
      const resized = await invokeInPage(driver, "shell:window|set_size", { width, height });
      check(`the window takes ${width} by ${height}`, resized.ok, JSON.stringify(resized));
      await waitFor(`a ${width} by ${height} page`, () => script(`return innerWidth === ${width} && innerHeight === ${height}`), 15000)
        .catch(() => {});
      const inner = await script(`return [innerWidth, innerHeight]`);
      check(`the page is ${width} by ${height}`, inner[0] === width && inner[1] === height, JSON.stringify(inner));
    };

    const inspectPage = async (size, page, { targets = [], panels = [] } = {}) => {
      await script(`document.querySelector(".frame-main")?.scrollTo(0, 0)`);
      const placed = await script(INSPECT, targets, size.pageScrolls);
      for (const target of placed)
        check(`${page} at ${size.name}: ${target.name} in view`, target.problem === null, target.problem ?? "");
      const slots = await script(AD_SLOTS);
      check(`${page} at ${size.name}: every ad slot holds its note`, slots.every((slot) => slot.note && slot.drawn), JSON.stringify(slots));
      if (!size.pageScrolls && panels.length > 0) {
        const holes = await script(HOLES, panels);
        check(`${page} at ${size.name}: the panels fill their columns`, holes.every((hole) => hole.gap !== null && hole.gap <= 24),
          JSON.stringify(holes));
      }
      check(`${page} at ${size.name}: no page wider than the window`,
        await script(`const m = document.querySelector(".frame-main"); return !!m && m.scrollWidth <= m.clientWidth + 1`));
      await keep(`layout-${size.name}-${page}`);
    };

    // A click the page was not ready for is given again.
    const tab = async (id, wanted) => {
      for (let attempt = 0; attempt < 3 && (await route()) !== wanted; attempt += 1) {
        await clickCss(`[data-track-id="desktop.nav.tab.${id}"]`);
        await waitFor(`the ${wanted} page`, async () => (await route()) === wanted, 10000).catch(() => {});
      }
    };
    const header = async (label, wanted) => {
      await clickCss(`.account-section__button[aria-label="${label}"]`);
      await waitFor(`the ${wanted} page`, async () => (await route()) === wanted, 15000).catch(() => {});
    };

    // Highlights at a window size: the gallery with every action of its
    // first card and the editor beside or under it, its timeline and Export
    // in view and none of its controls over another: at every window the
    // program allows, the editor has its least width.
    const pageLayout = () => script(`return [...document.querySelector(".highlights-page")?.classList ?? []].find((c) => c.startsWith("is-"))?.slice(3) ?? ""`);
    // The rows of cards a player sees whole at the top of the gallery: the
    // cards inside the scroll area's visible box, counted by their tops.
    const WHOLE_ROWS = `const body = document.querySelector(".clip-gallery__body");
      if (!body) return null;
      body.scrollTop = 0;
      const box = body.getBoundingClientRect();
      const top = box.top + body.clientTop, bottom = top + body.clientHeight;
      const cards = [...body.querySelectorAll(".clip-card")].map((card) => card.getBoundingClientRect());
      const whole = cards.filter((card) => card.top >= top - 1 && card.bottom <= bottom + 1);
      return { height: Math.round(body.clientHeight), card: Math.round(cards[0]?.height ?? 0),
        rows: new Set(whole.map((card) => Math.round(card.top))).size, cards: whole.length };`;
    const highlightsAt = async (size, interfaceSize, { exportDialog = false } = {}) => {
      const at = `${size.name}${interfaceSize === "large" ? ", large" : ""}`;
      await resize(size);
      await tab("highlights", "/highlights");
      await waitFor("the clip cards", () => script(`return document.querySelectorAll(".clip-card").length > 0`), 20000).catch(() => {});
      // The interface's scale follows the window a frame later, and the
      // page's layout follows its width a frame after that: on a busy
      // machine frames come late, so the page has settled when two frames
      // leave its scale and layout as they were, and it fits the window.
      const shape = () => script(`const m = document.querySelector(".frame-main");
        return [getComputedStyle(document.documentElement).getPropertyValue("--ui-scale"),
          document.querySelector(".highlights-page")?.className, !!m && m.scrollWidth <= m.clientWidth + 1].join("|")`);
      const twoFrames = () => driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
        requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);
      await waitFor("the page at the window's scale", async () => {
        const before = await shape();
        await twoFrames();
        return before.endsWith("|true") && (await shape()) === before;
      }, 20000).catch(() => {});
      const layout = await pageLayout();
      check(`highlights at ${at}: the editor has room (the page is laid out ${layout})`, layout === "wide" || layout === "stacked");
      // A grid card makes and draws its actions under the pointer.
      await script(`document.querySelector(".frame-main")?.scrollTo(0, 0)`);
      await driver.actions().move({ origin: await driver.findElement(By.css(".clip-card")) }).perform();
      await waitFor("the first card's actions", () => script(`return document.querySelector(".clip-card .clip-action")?.getBoundingClientRect().width > 0`),
        5000).catch(() => {});
      await clickCss(".clip-card .clip-action--timeline");
      await waitFor("the editor's Export", () => script(`return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Export")`),
        10000).catch(() => {});
      const actions = ["favourite", "rename", "timeline", "folder", "copy", "delete"].map((action) => ({
        name: `the first card's ${action}`, css: `.clip-card .clip-action--${action}`,
      }));
      await inspectPage({ ...size, name: at }, "highlights", {
        targets: [
          ...actions,
          { name: "Export", text: "Export" },
          { name: "the timeline", css: ".editor-timeline" },
          { name: "the timeline's last control", css: ".editor-timeline button", index: -1 },
        ],
        panels: !size.pageScrolls ? [".highlights-page__gallery", ".highlights-page__editor"] : [],
      });
      const crossed = await script(EDITOR_OVERLAPS);
      check(`highlights at ${at}: none of the editor's controls lies over another`, crossed.length === 0, JSON.stringify(crossed));
      if (!size.pageScrolls) {
        // The clip list shows two rows of cards whole under the first
        // match's header and strip, not one and a bit.
        const list = await script(WHOLE_ROWS);
        check(`highlights at ${at}: the clip list shows at least two whole rows of cards`, list !== null && list.rows >= 2, JSON.stringify(list));
      }
      if (exportDialog) {
        await clickText("Export");
        await waitFor("the export dialog", () => script(`return !!document.querySelector(".export-prompt")`), 10000).catch(() => {});
        await waitFor("the export estimate", () => script(`return !!document.querySelector(".export-prompt") && !document.querySelector(".export-prompt [aria-label=Estimating]")`),
          30000).catch(() => {});
        await inspectPage(size, "export", { targets: [{ name: "the dialog's Export", css: ".export-prompt button.variant-primary" }] });
        await script(`document.querySelector(".export-prompt__close")?.click()`);
      }
      await clickText("Clear");
    };

    await waitFor("the signed-out home page", () => script(`return !!document.querySelector(".home-page--signed-out")`), 30000);
    await signIn({ driver, backend }, LOCAL);
    await waitFor("the recent matches", () => script(`return document.querySelectorAll(".recent-card").length > 0`), 20000);

    for (const size of SIZES) {
      await resize(size);
      await tab("home", "/");
      await waitFor("the recent matches again", () => script(`return document.querySelectorAll(".recent-card").length > 0`), 20000)
        .catch(() => {});
      await inspectPage(size, "home", {
        targets: [
          { name: "the first recent match", css: ".recent-card" },
          { name: "the first recent match's status and match id", css: ".recent-card .recent-card__status" },
        ],
      });
      const overlaps = await script(CARD_OVERLAPS);
      check(`home at ${size.name}: no part of a recent match card lies over another`, overlaps.length === 0, JSON.stringify(overlaps));

      // The scoreboard keeps its own hero picture size whatever other
      // pages style.
      await clickCss(`.recent-card[data-match-id="${RECORDS.available.matchId}"]`);
      await waitFor("the scoreboard", () => script(`return !!document.querySelector(".scoreboard .scoreboard-player__hero")`), 10000)
        .catch(() => {});
      const pictures = await script(`const scale = parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--ui-scale"));
        return { scale, sizes: [...document.querySelectorAll(".scoreboard .scoreboard-player__hero")].map((p) => {
          const r = p.getBoundingClientRect(); return [Math.round(r.width), Math.round(r.height)]; }) };`);
      const expected = Math.round(32 * pictures.scale);
      check(`the scoreboard's hero pictures are ${expected} px at ${size.name}`,
        pictures.sizes.length > 0 && pictures.sizes.every(([w, h]) => Math.abs(w - expected) <= 1 && Math.abs(h - expected) <= 1),
        JSON.stringify(pictures));
      // Both teams' tables line up column for column.
      const columns = await script(`return [...document.querySelectorAll(".scoreboard .team-section")].map((section) =>
        [...section.querySelectorAll("thead th")].map((th) => { const r = th.getBoundingClientRect(); return [r.left, r.width]; }));`);
      check(`the scoreboard's two teams share their columns at ${size.name}`,
        columns.length === 2 && columns[0].length > 0 && columns[0].length === columns[1].length &&
          columns[0].every(([left, width], n) => Math.abs(left - columns[1][n][0]) <= 1 && Math.abs(width - columns[1][n][1]) <= 1),
        JSON.stringify(columns.map((team) => team.map((box) => box.map(Math.round)))));
      await keep(`layout-${size.name}-scoreboard`);
      await script(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))`);
      await waitFor("the scoreboard closed", () => script(`return !document.querySelector(".scoreboard")`), 5000).catch(() => {});

      if (size.name === "1536") await highlightsAt(size, "medium", { exportDialog: true });

      await tab("lfg", "/lfg");
      await waitFor("the parties", () => script(`return document.querySelectorAll(".lfg-card").length > 0`), 20000).catch(() => {});
      await inspectPage(size, "lfg-find", {
        targets: [{ name: "a party's Apply", text: "Apply" }, { name: "the rank range's handles", css: ".rank-slider__track" }],
        panels: [".control-page__main"],
      });
      await clickText("Create");
      await waitFor("the party settings", () => script(`return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Publish")`),
        10000).catch(() => {});
      await inspectPage(size, "lfg-create", {
        targets: [
          { name: "Publish", text: "Publish" },
          { name: "the low handle", css: ".rank-slider__thumb--min" },
          { name: "the high handle", css: ".rank-slider__thumb--max" },
        ],
      });
      await clickText("Find");

      await tab("other", "/other");
      await waitFor("the board", () => script(`return !!document.querySelector(".c4-board")`), 15000).catch(() => {});
      await inspectPage(size, "four-in-a-row", {
        targets: [
          { name: "Create", text: "Create" },
          { name: "Find Ranked Match", text: "Find Ranked Match" },
          { name: "the board", css: ".c4-board" },
          { name: "the last column's button", css: ".c4-column-button", index: 6 },
        ],
      });

      await header("Settings", "/settings");
      for (const tabName of ["General", "Display", "Highlights", "Hotkeys"]) {
        await clickText(tabName, ".settings-nav__tab");
        await new Promise((r) => setTimeout(r, 300));
        await inspectPage(size, `settings-${tabName.toLowerCase()}`, { targets: [{ name: "Save", text: "Save" }] });
      }

      await tab("lobby", "/lobby");
      await inspectPage(size, "lobby-idle", {
        targets: [{ name: "Re-scan friends", text: "Re-scan friends" }],
        panels: [".lobby-page__left", ".lobby-page__main"],
      });

      await header("Match Ingestion", "/ingest");
      await waitFor("the ingestion overview", () => script(`return !!document.querySelector(".ingest-overview .ingest-boxes")`), 15000)
        .catch(() => {});
      await waitFor("the check with Quillmarsh", () => script(`return !document.querySelector(".ingest-sync-error")`), 10000).catch(() => {});
      check(`ingest at ${size.name}: no check error while Quillmarsh answers`,
        await script(`return !document.querySelector(".ingest-sync-error")`),
        await script(`return document.querySelector(".ingest-sync-error")?.textContent ?? ""`));
      await inspectPage(size, "ingest", { targets: [{ name: "Help", text: "Help" }], panels: [".ingest-page__left", ".ingest-page__main"] });
    }

    for (const size of HIGHLIGHTS_SIZES.slice(1)) await highlightsAt(size, "medium");

    // In a match: the forecast's six tracks and the team rows.
    backend.route("/expected-performance", { stats: EXPECTED_STATS });
    const running = await game.start("hideout");
    await running.step("mode normal unranked");
    await running.step("phase match");
    await running.step("clock 600");
    await waitFor("the current match page", async () => (await route()) === "/lobby", 30000).catch(() => {});
    await waitFor("the six tracks", () => script(`return document.querySelectorAll(".forecast-panel .tier-track").length === 6`), 30000)
      .catch(() => {});
    for (const size of [...SIZES].reverse()) {
      await resize(size);
      await inspectPage(size, "lobby", {
        targets: [1, 2, 3, 4, 5, 6].map((n) => ({ name: `forecast bar ${n}`, css: ".forecast-panel .tier-track", index: n - 1 })),
      });
      check(`lobby at ${size.name}: no "·" left hanging where a line wraps`, (await script(DANGLING_DOTS)) === 0);
      const cut = await script(CUT_NAMES);
      check(`lobby at ${size.name}: a name too long for its row ends in an ellipsis`, cut.length === 0, JSON.stringify(cut));
      const covered = await script(TAGS_OVER_TEXT);
      check(`lobby at ${size.name}: no player tag covers a career or hero line`, covered.length === 0, JSON.stringify(covered));
    }

    // The same match at the large interface size: the local player's row
    // carries its tags beside the longest lines.
    const large = await invokeInPage(driver, "app_preferences_update", { changes: { display: { uiScale: "large" } } });
    check("the large interface size is stored", large.ok, JSON.stringify(large));
    // The old document still shows its page until the reload takes it
    // away: the new one is the one without the mark.
    const reload = () => script(`window.__qmBeforeReload = true; setTimeout(() => location.reload(), 0)`);
    await reload();
    const reloaded = () => waitFor("the reloaded page", async () => {
      try {
        return await script(`return !window.__qmBeforeReload && !!document.querySelector("[data-route]")`);
      } catch {
        return false;
      }
    }, 60000).catch(() => {});
    await reloaded();
    for (const size of HIGHLIGHTS_SIZES) await highlightsAt(size, "large");
    await tab("lobby", "/lobby");
    for (const size of SIZES) {
      await resize(size);
      await waitFor("the team rows at the new size", async () => (await script(TAGS_OVER_TEXT)).length === 0 &&
        (await script(CUT_NAMES)).length === 0, 5000).catch(() => {});
      const covered = await script(TAGS_OVER_TEXT);
      check(`lobby at ${size.name}, large: no player tag covers a career or hero line`, covered.length === 0, JSON.stringify(covered));
      const cut = await script(CUT_NAMES);
      check(`lobby at ${size.name}, large: a name too long for its row ends in an ellipsis`, cut.length === 0, JSON.stringify(cut));
      await keep(`layout-${size.name}-lobby-large`);
    }

    // No hero catalogue stored and none to be had, still at the large
    // interface size: the home cards name the hero "Unknown" in full, never
    // a cut-off stub of it. The game goes first, so the page stays home.
    await running.exit();
    await waitFor("the program to let the game go", async () => {
      const live = await invokeInPage(driver, "get_live");
      return live.ok && !live.value?.attached;
    }, 30000).catch(() => {});
    for (const list of ["/info/heroes-full", "/info/items-full"]) backend.route(list, []);
    const emptied = await invokeInPage(driver, "app_setting_set", { key: "catalog", value: { items: [], heroes: [] } });
    check("the stored catalogue is emptied", emptied.ok, JSON.stringify(emptied));
    await reload();
    await reloaded();
    for (const size of SIZES) {
      await resize(size);
      await tab("home", "/");
      await waitFor("the recent matches without heroes", () => script(`return document.querySelectorAll(".recent-card").length > 0`), 20000)
        .catch(() => {});
      // The page settles into the new window's scale first.
      const heroNames = () => script(`return [...document.querySelectorAll(".recent-card__hero-name")].map((name) => {
          const text = document.createRange();
          text.selectNodeContents(name);
          const box = name.getBoundingClientRect(), drawn = text.getBoundingClientRect();
          return { text: name.textContent, cut: drawn.width > box.width + 0.5 || drawn.height > box.height + 0.5 };
        })`);
      const whole = (names) => names.length > 0 && names.every((name) => name.text === "Unknown" && !name.cut);
      await waitFor("the cards at the new size", async () => whole(await heroNames()) && (await script(CARD_OVERLAPS)).length === 0, 5000)
        .catch(() => {});
      const names = await heroNames();
      check(`home at ${size.name} without a hero catalogue, large: every card names its hero in full`, whole(names), JSON.stringify(names));
      const overlaps = await script(CARD_OVERLAPS);
      check(`home at ${size.name}, large: no part of a recent match card lies over another`, overlaps.length === 0, JSON.stringify(overlaps));
      await keep(`layout-${size.name}-home-no-catalogue`);
    }

    check("no js problems", jsProblems().length === 0, jsProblems().join("\n"));
  },
  {
    backend: {
      ...lobbyRoutes(),
      [`/match/${RECORDS.available.matchId}`]: backendMatchFor(RECORDS.available.matchId),
      [`/rarivuzaz/match-ids/${LOCAL.accountId}`]: { matchIds: [], truncated: false },
    },
    dataDir: { ...homeSeed(), clips: library.rows() },
    setup: (context) => library.make(context),
    party: PARTY_SCRIPTS,
  },
);
