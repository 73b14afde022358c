// The highlights page's filter panel in the real program over a real
// capture folder: "Refresh & repair" running the real backfill and rescore
// on a clip whose thumbnail went missing, the event-type filter, a preset
// saved to app.db and loaded again after a reload, the layout preference,
// and Escape closing the pop-over before the panel.
//   node filters.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { execFileSync } from "node:child_process";
import { existsSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

import { clipLibrary } from "./clip_library.mjs";
import { runSession, waitFor } from "./harness.mjs";

const library = clipLibrary();

await runSession(
  async ({ driver, check, dataDir, shot, jsProblems }) => {
    const { By, Key } = createRequire(path.join(path.resolve(process.argv[3]), "package.json"))("selenium-webdriver");
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const cardIds = () => script(`return [...document.querySelectorAll(".clip-card")].map((c) => Number(c.dataset.clipId)).sort()`);
    const card = (id) => `.clip-card[data-clip-id="${id}"]`;
    const drawn = (id) => script(`const img = document.querySelector(arguments[0] + " img.clip-card__thumb-img");
                                 return !!img && img.complete && img.naturalWidth > 0;`, card(id));
    const click = (selector) => script(`document.querySelector(arguments[0]).click()`, selector);
    const clickNamed = (role, name) =>
      script(`const el = [...document.querySelectorAll(arguments[0])].find((e) => (e.getAttribute("aria-label") ?? e.textContent.trim()) === arguments[1]);
              if (!el) throw new Error("nothing named " + arguments[1]); el.click();`, role, name);
    const note = () => script(`return document.querySelector(".filter-panel__note")?.textContent ?? ""`);
    const panelOpen = () => script(`return !!document.querySelector(".filter-panel")`);
    const preferences = () => {
      const out = execFileSync("sqlite3", ["-cmd", ".timeout 5000", path.join(dataDir, "quillmarsh-companion", "app.db"),
        "SELECT value FROM settings WHERE key = 'preferences'"], { encoding: "utf8" }).trim();
      return out ? JSON.parse(out) : null;
    };
    const openHighlights = async () => {
      await waitFor("the companion frame", () => script(`return !!document.querySelector(".companion-frame")`), 30000);
      await click('[data-track-id="desktop.nav.tab.highlights"]');
      await waitFor("the highlights page", () => script(`return !!document.querySelector('[data-route="/highlights"]')`), 10000);
      await waitFor("the clip cards", async () => (await cardIds()).length === 4, 15000);
    };
    const openPanel = async () => {
      await click(".gallery-header__filter");
      await waitFor("the filter panel", panelOpen, 5000);
    };
    // How long the repair button read "Repairing…", and the note after it.
    const repair = async () => {
      await script(`
        const button = document.querySelector(".filter-panel__repair");
        window.__repairTimes = { start: performance.now(), end: null };
        new MutationObserver((_, observer) => {
          if (!button.textContent.includes("Repairing")) {
            window.__repairTimes.end = performance.now();
            observer.disconnect();
          }
        }).observe(button, { childList: true, subtree: true, characterData: true });
        button.click();`);
      const busy = await script(`return document.querySelector(".filter-panel__repair").textContent`);
      await waitFor("the repair to end", () => script(`return window.__repairTimes.end !== null`), 30000);
      const { start, end } = await script(`return window.__repairTimes`);
      // The note follows the result by a render.
      await waitFor("the repair note", async () => (await note()) !== "", 5000).catch(() => {});
      return { busy, ms: end - start, note: await note() };
    };

    await openHighlights();
    // The first visit's backfill probes the clip made by hand; then clip 2's
    // thumbnail goes missing, and a second visit shows it without one.
    await waitFor("the first visit's backfill", () => drawn(4), 30000);
    rmSync(library.thumb(2));
    library.sql(dataDir, "UPDATE clips SET thumbnail_path = NULL WHERE id = 2");
    await click('[data-track-id="desktop.nav.tab.home"]');
    await waitFor("the page left", async () => !(await script(`return !!document.querySelector('[data-route="/highlights"]')`)), 10000);
    await openHighlights();
    check("the clip without its thumbnail shows the placeholder",
      await script(`return !!document.querySelector(arguments[0] + " .clip-card__thumb-empty")`, card(2)));

    await openPanel();
    const first = await repair();
    check("the repair reads Repairing… for at least 600 ms", first.busy.includes("Repairing…") && first.ms >= 600, JSON.stringify(first));
    check("the repair note counts the clip repaired", first.note === "1 clip repaired", first.note);
    let repaired = null;
    await waitFor("the repaired row", () => (repaired = library.row(dataDir, 2))?.thumbnail_path, 10000).catch(() => {});
    const shown = await waitFor("the new thumbnail", () => drawn(2), 10000).catch(() => false);
    check("the card shows the new thumbnail", shown && repaired?.thumbnail_path && existsSync(repaired.thumbnail_path), JSON.stringify(repaired));
    const second = await repair();
    check("a second repair finds nothing to do", second.note === "Library checked, nothing needed repair", JSON.stringify(second));
    await shot("e2e-highlights-repair");

    // Unticking Kills leaves the clips whose main type is not a kill.
    await clickNamed("[role=checkbox]", "Kills");
    await waitFor("the kill clip hidden", async () => JSON.stringify(await cardIds()) === "[2,3,4]", 5000).catch(() => {});
    check("unticking Kills leaves only the non-kill cards", JSON.stringify(await cardIds()) === "[2,3,4]", JSON.stringify(await cardIds()));
    check("All Types reads half-ticked", (await script(`return [...document.querySelectorAll("[role=checkbox]")].find((e) => e.textContent === "All Types").getAttribute("aria-checked")`)) === "mixed");

    // Saved as "No kills" into app.db.
    await clickNamed("button", "Save preset");
    const field = await driver.findElement(By.css(".preset-popover__name"));
    await field.sendKeys("No kills", Key.ENTER);
    const stored = await waitFor("the stored preset", () => preferences()?.highlights?.filterPresets?.length === 1, 10000)
      .then(() => preferences().highlights.filterPresets[0]).catch(() => null);
    check("Save writes the preset to app.db",
      stored?.name === "No kills" && stored.filters.eventTypes.length === 8 && !stored.filters.eventTypes.includes("kill"),
      JSON.stringify(stored));

    // "Group by match" off is stored as the flat layout.
    await clickNamed("[role=checkbox]", "Group by match");
    const flat = await waitFor("the flat layout", () => preferences()?.highlights?.galleryLayout === "flat", 10000).catch(() => false);
    check("Group by match off writes galleryLayout flat", flat && !(await script(`return !!document.querySelector(".clip-group")`)));
    const flatPictures = await waitFor("the flat cards' thumbnails", async () => (await drawn(2)) && (await drawn(3)), 10000).catch(() => false);
    check("the flat cards show their thumbnails", flatPictures);
    await shot("e2e-highlights-filters");

    // Escape closes the pop-over first, then the panel.
    await clickNamed("button", "Load preset");
    await waitFor("the load pop-over", () => script(`return !!document.querySelector(".preset-popover")`), 5000);
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    const afterFirst = { popover: await script(`return !!document.querySelector(".preset-popover")`), panel: await panelOpen() };
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    const afterSecond = await panelOpen();
    check("Escape closes the pop-over and then the panel", !afterFirst.popover && afterFirst.panel && !afterSecond,
      JSON.stringify({ afterFirst, afterSecond }));
    check("the focus goes back to the filter button",
      await script(`return document.activeElement === document.querySelector(".gallery-header__filter")`));

    // After a reload of the page the preset restores the filter.
    await driver.navigate().refresh();
    await waitFor("the reloaded page", async () => (await script("return document.readyState")) === "complete", 20000);
    await openHighlights();
    check("the page comes back in the stored flat layout", !(await script(`return !!document.querySelector(".clip-group")`)));
    await openPanel();
    await clickNamed("button", "Load preset");
    await clickNamed(".preset-popover__item", "No kills");
    await waitFor("the filter restored", async () => JSON.stringify(await cardIds()) === "[2,3,4]", 5000).catch(() => {});
    check("Load preset restores the filter after a reload", JSON.stringify(await cardIds()) === "[2,3,4]", JSON.stringify(await cardIds()));
    check("the loaded preset is named", (await script(`return document.querySelector(".preset-bar__loaded").textContent`)) === "No kills");

    const problems = jsProblems();
    check("no js problems", problems.length === 0, problems.join("\n"));
  },
  { dataDir: library.seed, setup: (context) => library.make(context) },
);
