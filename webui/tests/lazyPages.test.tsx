import { act, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { fakeShellForEachTest, flush } from "./fakeShell";
import { renderCompanionFrame } from "./frameFixture";

// The home page's file arrives only when the test lets it.
const homeFile = vi.hoisted(() => {
  let release = () => {};
  const arrived = new Promise<void>((resolve) => {
    release = resolve;
  });
  return { arrived, release };
});
vi.mock("../src/pages/home/HomePage", async (importOriginal) => {
  await homeFile.arrived;
  return importOriginal();
});

const shell = fakeShellForEachTest();
beforeEach(() => {
  shell.answer("app_setting_get", { general: { ftueCompleted: true } });
});

describe("pages loaded on first use", () => {
  it("draws the frame while the page's code is on its way, and the page once it arrives", async () => {
    renderCompanionFrame();
    await act(flush);

    const tabs = Array.from(document.querySelectorAll(".header-row .nav-tabs [data-track-type=tab]"));
    expect(tabs.map((t) => t.getAttribute("data-track-id"))).toEqual(
      ["home", "lobby", "highlights", "lfg", "other"].map((id) => `desktop.nav.tab.${id}`),
    );
    expect(screen.getByRole("img", { name: "Quillmarsh Rarivuzaz" })).toBeTruthy();
    expect(document.querySelector(".header-row__right .account-section")).not.toBeNull();
    const main = document.querySelector(".frame-main")!;
    expect(main.innerHTML).toBe("");

    await act(async () => homeFile.release());
    await vi.waitFor(() => expect(main.querySelector("[data-route='/']")).not.toBeNull(), { timeout: 10000 });
    expect(document.querySelectorAll(".header-row .nav-tabs")).toHaveLength(1);
  });
});
