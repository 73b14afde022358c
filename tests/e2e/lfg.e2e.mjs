// The party finder in the real program, signed in, against the fake party
// service: opening the page registers and lists parties, leaving closes the
// connection politely, quick filter changes fetch once, an application with
// three heroes, publishing a party that the service's answer then fills,
// one update per edit, and accepting an application.
//   node lfg.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { createRequire } from "node:module";
import path from "node:path";

import { E2E_ACCOUNT, runSession, signIn, waitFor } from "./harness.mjs";

const HEROES = [
  { id: 1, name: "Infernus", class_name: "hero_inferno", images: {}, player_selectable: true },
  { id: 2, name: "Seven", class_name: "hero_gigawatt", images: {}, player_selectable: true },
  { id: 6, name: "Abrams", class_name: "hero_atlas", images: {}, player_selectable: true },
  { id: 15, name: "Bebop", class_name: "hero_bebop", images: {}, player_selectable: true },
  { id: 17, name: "Grey Talon", class_name: "hero_orion", images: {}, player_selectable: true },
];

const party = (partyId, extra = {}) => ({
  partyId,
  region: "na_east",
  queueType: "CHILL",
  slotsNeeded: 2,
  slotsFilled: 0,
  rankMin: null,
  rankMax: null,
  heroes: [{ heroId: 1, priority: "HIGHEST" }],
  ownerName: `Host ${partyId}`,
  ownerRankNumber: 54,
  acceptedMembers: [],
  status: "OPEN",
  ...extra,
});

const PARTIES = [
  party("p-1"),
  party("p-2", { region: "eu_west", rankMin: 31, rankMax: 66 }),
  party("p-3", { ownerName: "<img src=x onerror=alert(1)>", slotsNeeded: 1, slotsFilled: 1 }),
];

// The party the fake service holds for its host, kept in step with updates.
let hosted = null;

const SCRIPTS = {
  "/ws/lfg": {
    FETCH_PARTIES: (frame) => ({ type: "PARTIES_LIST", parties: PARTIES, totalCount: PARTIES.length, page: frame.page }),
    GET_MY_PARTY: { type: "MY_PARTY", party: null },
    GET_PENDING_APPLICATIONS: { type: "PENDING_APPLICATIONS", applications: [] },
    APPLY_TO_PARTY: (frame) => ({ type: "APPLICATION_SUBMITTED", partyId: frame.partyId, applicationId: "own-1" }),
    // The service's own view of the new party: it places it in EU West.
    PUBLISH_PARTY: (frame) => {
      hosted = party("host-1", {
        region: "eu_west",
        queueType: frame.queueType,
        slotsNeeded: frame.slotsNeeded,
        rankMin: frame.rankMin,
        rankMax: frame.rankMax,
        heroes: frame.heroes,
        ownerName: E2E_ACCOUNT.name,
      });
      return { type: "PARTY_PUBLISHED", party: hosted };
    },
    UPDATE_PARTY: ({ type, partyId, accountId, ...updates }) => {
      hosted = { ...hosted, ...updates };
      return { type: "PARTY_UPDATED", party: hosted };
    },
  },
};

const APPLICATION = {
  applicationId: "a-9",
  applicantAccountId: "5550001",
  applicantName: "Applicant One",
  applicantAvatarUrl: "javascript:alert(1)",
  applicantRankNumber: 73,
  heroes: [{ heroId: 2, priority: "STANDARD" }],
  rejectionCount: 1,
};

await runSession(
  async ({ driver, check, backend, party: fake, shot, jsProblems }) => {
    const { By } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    const text = (selector) =>
      driver.executeScript(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent).join("|")`, selector);
    const click = (selector) => driver.executeScript(`document.querySelector(arguments[0]).click()`, selector);
    const clickText = (selector, label) =>
      driver.executeScript(
        `const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]);
         if (!el) throw new Error("no " + arguments[0] + " reading " + arguments[1]); el.click();`,
        selector, label);
    const tab = (id) => click(`[data-track-id="desktop.nav.tab.${id}"]`);
    const fetches = (since = 0) => fake.frames("/ws/lfg", "FETCH_PARTIES").filter((f) => f.at >= since);
    // Opens the dropdown whose button starts with `prefix` and picks `label`.
    const choose = async (prefix, label) => {
      await driver.executeScript(
        `[...document.querySelectorAll(".lfg-dropdown__button")].find((b) => b.textContent.startsWith(arguments[0])).click()`, prefix);
      await waitFor(`the ${prefix} menu`, () => driver.executeScript(`return !!document.querySelector(".lfg-dropdown__menu")`), 5000);
      await clickText(".lfg-dropdown__option", label);
    };
    // Waits until the latest connection has had a party-list request and
    // none has come for `ms`.
    const fetchesSettle = (ms = 800) =>
      waitFor("the page's fetches to settle", () => {
        const latest = fake.connections("/ws/lfg").at(-1)?.id;
        const last = fetches().filter((f) => f.connection === latest).at(-1);
        return last !== undefined && Date.now() - last.at >= ms;
      }, 15000);

    await signIn({ driver, backend });
    await tab("lfg");

    // Opening the page registers the account and lists the parties.
    await waitFor("REGISTER at the service", () => fake.frames("/ws/lfg", "REGISTER").length > 0, 20000);
    const register = fake.frames("/ws/lfg", "REGISTER")[0];
    check("the connection registers the account id as a number",
      register.message.accountId === Number(E2E_ACCOUNT.accountId), register.text);
    await waitFor("the party cards", async () => (await driver.executeScript(`return document.querySelectorAll(".lfg-card").length`)) === 3, 10000)
      .catch(() => {});
    const owners = await text(".lfg-card__owner-name");
    check("the fetched parties show as cards, names as text",
      owners === "Host p-1|Host p-2|<img src=x onerror=alert(1)>", owners);
    check("a name from the service makes no element",
      !(await driver.executeScript(`return !!document.querySelector(".lfg-card__owner-name img")`)));
    check("the full party offers a disabled Full",
      await driver.executeScript(`const b = document.querySelector('[data-party-id="p-3"] .lfg-card__action button'); return b?.textContent === "Full" && b.disabled`));
    check("the header counts the page", (await text(".lfg-parties .panel__title")) === "Available Parties (3)", await text(".lfg-parties .panel__title"));
    await shot("e2e-lfg-find");

    // Leaving the page with nothing hosted or applied for closes politely.
    const firstConnection = fake.connections("/ws/lfg")[0].id;
    await tab("home");
    await waitFor("the connection to close", () => fake.closes("/ws/lfg").some((c) => c.connection === firstConnection), 15000)
      .catch(() => {});
    const close = fake.closes("/ws/lfg").find((c) => c.connection === firstConnection);
    check("leaving the page closes the connection with a close frame", close?.code === 1005, JSON.stringify(close));

    // Back on the page: two quick filter changes fetch once, with both.
    await tab("lfg");
    await waitFor("a new connection", () => fake.frames("/ws/lfg", "REGISTER").length === 2, 20000);
    await fetchesSettle();
    const mark = Date.now();
    // Both changes in one go, as a quick hand makes them: two round trips of
    // the driver each on a loaded machine can take longer than the page's
    // quiet spell between a change and its fetch.
    const quick = await driver.executeScript(`
      const pick = (prefix, label) => {
        [...document.querySelectorAll(".lfg-dropdown__button")].find((b) => b.textContent.startsWith(prefix))?.click();
        const option = [...document.querySelectorAll(".lfg-dropdown__option")].find((o) => o.textContent.trim() === label);
        option?.click();
        return !!option;
      };
      return pick("Region:", "EU West") && pick("Queue Type:", "Sweaty");`);
    check("both filter menus open and take the choice", quick === true);
    const both = (f) => f.message.region === "eu_west" && f.message.queueType === "SWEATY";
    // On a loaded machine one of the page's own unfiltered fetches can
    // still arrive after the quiet spell: only fetches with a filter count.
    const filtered = () => fetches(mark).filter((f) => f.message.region !== null || f.message.queueType !== null);
    await waitFor("the filtered fetch", () => filtered().some(both), 10000).catch(() => {});
    check("the first fetch after the changes carries both filters", filtered().length >= 1 && both(filtered()[0]),
      JSON.stringify(fetches(mark).map((f) => f.message)));
    await click(`.lfg-parties button[title="Refresh parties"]`);
    await waitFor("the refresh's fetch", () => filtered().length >= 2, 10000).catch(() => {});
    const sent = filtered();
    check("two quick changes gave one fetch, then the refresh", sent.length === 2 && sent.every(both) &&
      sent[0].message.rankMin === null && sent[0].message.rankMax === null, JSON.stringify(sent.map((f) => f.message)));

    // Apply with three heroes.
    await click(`[data-party-id="p-2"] .lfg-card__action button`);
    await waitFor("the apply dialog", () => driver.executeScript(`return !!document.querySelector(".lfg-apply")`), 5000);
    check("the dialog names the host", (await text(".lfg-apply__to")) === "Applying to Host p-2's party", await text(".lfg-apply__to"));
    for (const hero of ["Abrams", "Bebop", "Seven"]) await click(`.lfg-apply .hero-tile[title="${hero}"]`);
    await clickText(".lfg-apply button", "Send Application");
    await waitFor("APPLY_TO_PARTY at the service", () => fake.frames("/ws/lfg", "APPLY_TO_PARTY").length > 0, 10000);
    const applies = fake.frames("/ws/lfg", "APPLY_TO_PARTY");
    const heroIds = applies[0]?.message.heroes?.map((h) => h.heroId);
    check("one APPLY_TO_PARTY with the party and the three heroes", applies.length === 1 &&
      applies[0].message.partyId === "p-2" && JSON.stringify(heroIds) === "[6,15,2]" &&
      applies[0].message.applicantAccountId === Number(E2E_ACCOUNT.accountId), applies[0]?.text);
    await waitFor("the card to read Applied", async () => (await text(`[data-party-id="p-2"] .lfg-card__action`)) === "Applied", 10000)
      .catch(() => {});
    check("the card reads Applied", (await text(`[data-party-id="p-2"] .lfg-card__action`)) === "Applied");
    await waitFor("the dialog to close", async () => !(await driver.executeScript(`return !!document.querySelector(".lfg-apply")`)), 5000)
      .catch(() => {});

    // Create and publish with the whole rank range.
    await clickText(".lfg-mode-toggle button", "Create");
    const code = await driver.findElement(By.css(".lfg-publish-row .lfg-input"));
    await code.sendKeys("QM-E2E");
    await click(".preview-heroes__box");
    for (const hero of ["Infernus", "Grey Talon", "Abrams"]) await click(`.lfg-hero-overlay .hero-tile[title="${hero}"]`);
    check("the overlay counts the choice", (await text(".lfg-hero-overlay__done")) === "Done (3 selected)", await text(".lfg-hero-overlay__done"));
    await click(".lfg-hero-overlay__done");
    await clickText(".lfg-publish-row button", "Publish");
    await waitFor("PUBLISH_PARTY at the service", () => fake.frames("/ws/lfg", "PUBLISH_PARTY").length > 0, 10000);
    const publishes = fake.frames("/ws/lfg", "PUBLISH_PARTY");
    const published = publishes[0]?.message ?? {};
    check("one PUBLISH_PARTY, the whole range as null ends", publishes.length === 1 && published.rankMin === null &&
      published.rankMax === null && published.partyCode === "QM-E2E" && published.region === "na_west" &&
      published.heroes?.length === 3, publishes[0]?.text);
    await waitFor("the published party", async () => (await text(".lfg-control .panel__title")) === "My Party (0/1)", 10000)
      .catch(() => {});
    check("the header shows the hosted party", (await text(".lfg-control .panel__title")) === "My Party (0/1)", await text(".lfg-control .panel__title"));
    const region = await text(".lfg-settings .lfg-dropdown__button");
    check("the service's answer fills the form", region.startsWith("Region: EU West"), region);
    check("filling the form sends no update", fake.frames("/ws/lfg", "UPDATE_PARTY").length === 0);

    // One edit, one update.
    await choose("Empty Slots:", "3");
    await waitFor("UPDATE_PARTY at the service", () => fake.frames("/ws/lfg", "UPDATE_PARTY").length > 0, 10000);
    const askedAt = Date.now();
    await click(`.lfg-parties button[title="Refresh applications"]`);
    await waitFor("the refresh of applications", () =>
      fake.frames("/ws/lfg", "GET_PENDING_APPLICATIONS").some((f) => f.at >= askedAt), 10000).catch(() => {});
    const updates = fake.frames("/ws/lfg", "UPDATE_PARTY");
    check("one edit sends one UPDATE_PARTY with the party's id and values", updates.length === 1 &&
      updates[0].message.partyId === "host-1" && updates[0].message.slotsNeeded === 3 &&
      updates[0].message.region === "eu_west" && !("partyCode" in updates[0].message), JSON.stringify(updates.map((f) => f.text)));

    // An application arrives and is accepted.
    fake.send("/ws/lfg", { type: "NEW_APPLICATION", application: APPLICATION });
    await waitFor("the application card", async () => (await text(".lfg-application__name")) === "Applicant One", 10000).catch(() => {});
    check("a NEW_APPLICATION shows its card", (await text(".lfg-application__name")) === "Applicant One");
    check("an avatar address that is not https shows no picture",
      !(await driver.executeScript(`return !!document.querySelector(".lfg-application img.lfg-avatar")`)));
    check("the card warns of the earlier rejection", (await text(".lfg-application__warning")) === "Previously rejected (1x)");
    const slots = await driver.executeScript(
      `return [...document.querySelectorAll(".lfg-publish-row .lfg-dropdown__button")].map((b) => b.textContent).join()`);
    check("the form follows the updated party", slots.startsWith("Empty Slots: 3"), slots);
    await shot("e2e-lfg-create");
    await clickText(".lfg-application button", "Accept");
    check("Accept removes the card at once", !(await driver.executeScript(`return !!document.querySelector(".lfg-application")`)));
    await waitFor("ACCEPT_APPLICATION at the service", () => fake.frames("/ws/lfg", "ACCEPT_APPLICATION").length > 0, 10000);
    const accepts = fake.frames("/ws/lfg", "ACCEPT_APPLICATION");
    check("Accept sends ACCEPT_APPLICATION with the id", accepts.length === 1 && accepts[0].message.applicationId === "a-9", accepts[0]?.text);

    check("no js problems", jsProblems().length === 0, jsProblems().join("\n"));
  },
  {
    party: SCRIPTS,
    backend: {
      "/info/items-full": [],
      "/info/heroes-full": HEROES,
      // The signed-in player's own profile, which the host's previews show.
      [`/profile/steam-profile-with-rank/${E2E_ACCOUNT.accountId}`]: { name: E2E_ACCOUNT.name, valveRankNumber: 45, estimatedRankNumber: 44 },
      [`/profile/aggregate-stats/${E2E_ACCOUNT.accountId}`]: { winRate: 52, totalMatches: 120 },
    },
    dataDir: { settings: { preferences: { general: { ftueCompleted: true } } } },
  },
);
