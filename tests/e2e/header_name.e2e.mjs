// The header in the real window holds its place whatever name the backend
// gives the player: signed in as a short name and then as a name of a
// megabyte of wide letters, the tabs, the header's buttons and the window
// controls sit where they sat, the header keeps its height, and the name
// is cut to a row's length.
//   node header_name.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop)
import { E2E_ACCOUNT, runSession, signIn, waitFor } from "./harness.mjs";

const HUGE_NAME = "W".repeat(1 << 20);
// The name as a row shows it: 63 letters and an ellipsis.
const HUGE_SHOWN = `${"W".repeat(63)}…`;

await runSession(
  async ({ driver, check, backend, shot, jsProblems }) => {
    // Every piece of the header that must not move, by a name for the report.
    const layout = () =>
      driver.executeScript(`
        const rect = (element) => {
          if (!element) return null;
          const r = element.getBoundingClientRect();
          return [r.left, r.top, r.width, r.height].map((v) => Math.round(v * 10) / 10).join(",");
        };
        const out = {};
        for (const tab of document.querySelectorAll('[data-track-id^="desktop.nav.tab."]')) out[tab.dataset.trackId] = rect(tab);
        for (const button of document.querySelectorAll(".account-section button[aria-label]"))
          out[button.getAttribute("aria-label")] = rect(button);
        for (const button of document.querySelectorAll(".title-bar__controls button"))
          out["window " + button.getAttribute("aria-label")] = rect(button);
        out.header = rect(document.querySelector(".header-row"));
        out.page = document.documentElement.scrollWidth + "x" + document.documentElement.scrollHeight;
        return out;
      `);
    const moved = (before, after) =>
      Object.keys({ ...before, ...after }).filter((key) => before[key] !== after[key])
        .map((key) => `${key}: ${before[key]} -> ${after[key]}`);

    await waitFor("the companion frame", () => driver.executeScript(`return !!document.querySelector(".companion-frame")`), 30000);
    await signIn({ driver, backend });
    const short = await layout();
    check("the header has its tabs and its Settings and Sign out buttons",
      Object.keys(short).some((key) => key.startsWith("desktop.nav.tab.")) && short.Settings && short["Sign out"], JSON.stringify(short));
    await shot("e2e-header-short-name");

    await driver.executeScript(`document.querySelector('.account-section button[aria-label="Sign out"]').click()`);
    await waitFor("the Sign In button again", () =>
      driver.executeScript(`return !!document.querySelector(".steam-sign-in__button:not([disabled])")`), 15000);
    await signIn({ driver, backend }, { ...E2E_ACCOUNT, name: HUGE_NAME, shown: HUGE_SHOWN });
    const huge = await layout();
    await shot("e2e-header-huge-name");

    const changes = moved(short, huge);
    check("with a name of a megabyte nothing in the header moves", changes.length === 0, changes.join("\n"));
    const name = await driver.executeScript(`
      const element = document.querySelector(".account-section__name");
      const r = element.getBoundingClientRect();
      return { width: r.width, clipped: element.scrollWidth > element.clientWidth, length: element.textContent.length };`);
    check("the name is cut to a row's length, and at a fixed width with an ellipsis", name.length === 64 && name.clipped &&
      name.width < 400, JSON.stringify(name));
    check("no js problems", jsProblems().length === 0, jsProblems().join("\n"));
  },
  {
    backend: { "/info/items-full": [], "/info/heroes-full": [] },
    dataDir: { settings: { preferences: { general: { ftueCompleted: true } } } },
  },
);
