import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { FilterDropdown, menuPlacement, type FilterOption } from "../src/components/FilterDropdown";
import { HeroSelect } from "../src/components/HeroSelect";
import { heroesById } from "./fixtures/heroes";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const OPTIONS: FilterOption[] = [
  { value: "720", label: "720p" },
  { value: "1080", label: "1080p full hd" },
  { value: "1440", label: "1440p" },
  { value: "2160", label: "2160p" },
];

const menu = () => document.querySelector<HTMLElement>(".filter-dropdown__menu");
const labels = () => Array.from(document.querySelectorAll(".filter-dropdown__option-label")).map((e) => e.textContent);
const option = (label: string) =>
  Array.from(document.querySelectorAll<HTMLElement>(".filter-dropdown__option")).find((e) => e.textContent?.startsWith(label))!;

describe("filter dropdown placement", () => {
  const box = (top: number, height = 40) => ({ left: 20, top, bottom: top + height, width: 180 });
  it.each([
    ["roomy below, smart", box(100), 800, true, { top: 140, maxHeight: 300 }],
    ["near the bottom, smart", box(700), 800, true, { bottom: 100, maxHeight: 300 }],
    ["near the bottom, small window, smart", box(200), 300, true, { bottom: 100, maxHeight: 190 }],
    ["short below but shorter above, smart", box(100), 330, true, { top: 140, maxHeight: 180 }],
    ["near the bottom, not smart", box(700), 800, false, { top: 740, maxHeight: 300 }],
  ])("%s", (_, button, height, smart, expected) => {
    expect(menuPlacement(button, height, smart)).toEqual({ left: 20, width: 180, ...expected });
  });

  it("opens upwards near the bottom of the window with smart positioning", () => {
    vi.stubGlobal("innerHeight", 800);
    render(<FilterDropdown label="Resolution" options={OPTIONS} smartPositioning />);
    const button = screen.getByRole("button");
    button.getBoundingClientRect = () => ({ left: 20, top: 700, bottom: 740, width: 180, right: 200, height: 40, x: 20, y: 700, toJSON() {} });
    fireEvent.click(button);
    expect(menu()!.style.bottom).toBe("100px");
    expect(menu()!.style.top).toBe("");
    vi.unstubAllGlobals();
  });
});

function Multi({ initial = [] as string[] }) {
  const [chosen, setChosen] = useState(new Set(initial));
  return (
    <FilterDropdown
      label="Resolution"
      options={OPTIONS}
      multiSelect
      maxSelections={2}
      selectedValues={chosen}
      onChange={(value, on) =>
        setChosen((old) => {
          const next = new Set(old);
          if (on) next.add(value);
          else next.delete(value);
          return next;
        })
      }
    />
  );
}

describe("filter dropdown", () => {
  it("caps a multi choice at 2: a third entry is ignored, a chosen one can go", () => {
    render(<Multi initial={["720", "1440"]} />);
    expect(screen.getByRole("button").textContent).toContain("2 Selected");
    fireEvent.click(screen.getByRole("button"));
    expect(option("1080p").getAttribute("aria-disabled")).toBe("true");
    fireEvent.mouseDown(option("1080p"));
    expect(screen.getByRole("button").textContent).toContain("2 Selected");
    fireEvent.mouseDown(option("720p"));
    expect(screen.getByRole("button").textContent).toContain("1 Selected");
    expect(option("1080p").getAttribute("aria-disabled")).toBeNull();
    expect(menu()).not.toBeNull();
  });

  it("searches ignoring case, says when nothing matches, and when there is nothing at all", () => {
    const { unmount } = render(<FilterDropdown label="Resolution" options={OPTIONS} searchable emptySearchLabel="Nothing here." />);
    fireEvent.click(screen.getByRole("button"));
    const search = screen.getByPlaceholderText("Search resolution…");
    fireEvent.change(search, { target: { value: "FULL HD" } });
    expect(labels()).toEqual(["1080p full hd"]);
    fireEvent.change(search, { target: { value: "8k" } });
    expect(document.querySelector(".filter-dropdown__empty")!.textContent).toBe("Nothing here.");
    unmount();
    render(<FilterDropdown label="Encoder" options={[]} />);
    fireEvent.click(screen.getByRole("button"));
    expect(document.querySelector(".filter-dropdown__empty")!.textContent).toBe("No options available.");
  });

  it("works by keyboard: the search takes the typing, arrows move, Enter chooses, Escape hands the focus back", () => {
    vi.useFakeTimers();
    const onChange = vi.fn();
    render(<FilterDropdown label="Resolution" options={OPTIONS} searchable selectedValue="1440" onChange={onChange} />);
    const button = screen.getByRole("button");
    button.focus();
    fireEvent.keyDown(button, { key: "ArrowDown" });
    act(() => vi.runOnlyPendingTimers());
    const search = screen.getByPlaceholderText("Search resolution…");
    expect(document.activeElement).toBe(search);
    expect(document.querySelector(".is-active")!.textContent).toContain("1440p");
    fireEvent.keyDown(search, { key: "ArrowDown" });
    fireEvent.keyDown(search, { key: "Enter" });
    expect(onChange).toHaveBeenCalledWith("2160");
    expect(menu()).toBeNull();
    expect(document.activeElement).toBe(button);

    fireEvent.click(button);
    act(() => vi.runOnlyPendingTimers());
    // A key pressed on the list itself still lands in the search field.
    fireEvent.keyDown(menu()!, { key: "7" });
    expect((screen.getByPlaceholderText("Search resolution…") as HTMLInputElement).value).toBe("7");
    expect(labels()).toEqual(["720p"]);
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(menu()).toBeNull();
    expect(document.activeElement).toBe(button);
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it("closes on a press outside, chooses on the press itself, and puts tracking attributes and the label on the button", () => {
    const onChange = vi.fn();
    render(
      <FilterDropdown
        label="Resolution"
        options={OPTIONS}
        customLabel="Res: "
        trackingAttributes={{ "data-track-id": "export.resolution" }}
        onChange={onChange}
      />,
    );
    const button = screen.getByRole("button");
    expect(button.getAttribute("data-track-id")).toBe("export.resolution");
    expect(button.textContent).toBe("Res: Select...▾");
    fireEvent.click(button);
    fireEvent.mouseDown(document.body);
    expect(menu()).toBeNull();
    fireEvent.click(button);
    fireEvent.mouseDown(option("720p"));
    expect(onChange).toHaveBeenCalledWith("720");
    expect(menu()).toBeNull();
  });
});

describe("hero picker", () => {
  it("never offers excluded or held-back heroes, sorts by name, and puts the empty entry first", () => {
    render(<HeroSelect heroes={heroesById()} />);
    expect(screen.getByRole("button").textContent).toContain("Hero: All Heroes");
    fireEvent.click(screen.getByRole("button"));
    expect(labels()).toEqual(["All Heroes", "Abrams", "Bebop", "Grey Talon", "Infernus", "Seven", "Tester", "The Doorman"]);
    expect(option("Infernus").querySelector("img")!.getAttribute("src")).toBe("https://assets.test/inferno.webp");
    expect(option("Bebop").querySelector("img")!.getAttribute("src")).toBe("/static/images/heroes/15_icon.png");
    fireEvent.change(screen.getByPlaceholderText("Search hero…"), { target: { value: "zzz" } });
    expect(document.querySelector(".filter-dropdown__empty")!.textContent).toBe("No heroes found.");
  });

  it("without the empty entry chooses the first hero by itself; with no heroes it is disabled", () => {
    const onChange = vi.fn();
    render(<HeroSelect heroes={heroesById()} allowEmpty={false} onChange={onChange} data-track-id="c4.token" />);
    expect(onChange).toHaveBeenCalledWith("6");
    expect(screen.getByRole("button").getAttribute("data-track-id")).toBe("c4.token");
    cleanup();
    render(<HeroSelect heroes={{}} selectedHeroId={3} />);
    expect(screen.getByRole("button")).toHaveProperty("disabled", true);
  });
});
