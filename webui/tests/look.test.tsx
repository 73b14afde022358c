import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { AdSlotNote } from "../src/components/AdSlotNote";
import { adSlotVisible, Column, HeaderRow, Panel, ProductLogo } from "../src/look";

afterEach(cleanup);

function resizeTo(width: number) {
  Object.defineProperty(window, "innerWidth", { value: width, configurable: true });
  window.dispatchEvent(new Event("resize"));
}

describe("shared look", () => {
  it("draws a panel with its title, header controls and content", () => {
    render(
      <Panel title="Recent matches" actions={<button>Refresh</button>} className="home">
        <p>body</p>
      </Panel>,
    );
    const title = screen.getByRole("heading", { name: "Recent matches" });
    expect(title.className).toBe("panel__title");
    expect(title.closest("section")?.className).toBe("panel home");
    expect(screen.getByRole("button", { name: "Refresh" }).closest("header")?.className).toBe("panel__header");
    expect(screen.getByText("body").parentElement?.className).toBe("panel__content");
  });

  it("leaves the header out of a panel without a title", () => {
    const { container } = render(<Panel>plain</Panel>);
    expect(container.querySelector(".panel__header")).toBeNull();
    expect(screen.getByText("plain").className).toBe("panel__content");
  });

  it("lays the header row out as left, navigation and right", () => {
    const { container } = render(<HeaderRow left={<ProductLogo />} nav={<span>tabs</span>} right="me" />);
    const row = container.firstElementChild!;
    expect(Array.from(row.children).map((c) => c.className)).toEqual([
      "header-row__left",
      "header-row__nav",
      "header-row__right",
    ]);
    expect(screen.getByRole("img").getAttribute("src")).toBe("/qm-desktop-companion-logo.svg");
    render(<Column>c</Column>);
    expect(screen.getByText("c").className).toBe("column");
  });

  it.each([
    ["video", 1100, false],
    ["video", 1101, true],
    ["tower", 600, false],
    ["tower", 601, true],
    ["tower", 1100, true],
  ] as const)("shows the %s slot at %i px: %s", (kind, width, visible) => {
    expect(adSlotVisible(kind, width)).toBe(visible);
    resizeTo(width);
    const { container } = render(<AdSlotNote variant={kind} />);
    expect(container.querySelector(`[data-ad-slot="${kind}"]`) !== null).toBe(visible);
  });

  it("hides and shows a slot as the window is resized", () => {
    resizeTo(1400);
    const { container } = render(<AdSlotNote variant="video" />);
    expect(container.querySelector(".ad-slot--video")).not.toBeNull();
    act(() => resizeTo(1000));
    expect(container.querySelector(".ad-slot--video")).toBeNull();
    act(() => resizeTo(1200));
    expect(container.querySelector(".ad-slot--video")).not.toBeNull();
  });
});
