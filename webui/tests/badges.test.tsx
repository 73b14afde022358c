import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { placeTooltip, HoverTooltip } from "../src/components/HoverTooltip";
import { MvpGradeBadge } from "../src/components/MvpGradeBadge";
import { DualRankBadge, PlayerRankBadge } from "../src/components/PlayerRankBadge";
import { calibrationOpacity, RankBadge } from "../src/components/RankBadge";
import { RankModeToggle } from "../src/components/RankModeToggle";
import { MmrScore, PpScore } from "../src/components/ScoreChips";
import { AdSlotNote } from "../src/components/AdSlotNote";
import { applyRankDisplay } from "../src/services/rankDisplay";
import { resetRankList } from "../src/services/ranks";
import { fakeShellForEachTest, flush } from "./fakeShell";

const shell = fakeShellForEachTest({
  tearDown: () => {
    vi.useRealTimers();
    document.getElementById("tooltip-portal-root")?.remove();
  },
});
beforeEach(() => {
  resetRankList();
  applyRankDisplay("valve");
});

const tooltipText = () => document.querySelector("#tooltip-portal-root [role=tooltip]")?.textContent ?? null;

describe("tooltip placement", () => {
  const view = { width: 1000, height: 800 };
  const tip = { width: 200, height: 60 };
  const at = (left: number, top: number) => ({ left, top, width: 40, height: 20 });
  it.each([
    ["top fits", "top", at(480, 400), "top"],
    ["top at the window's top flips below", "top", at(480, 20), "bottom"],
    ["bottom at the window's foot flips above", "bottom", at(480, 770), "top"],
    ["left at the left edge flips right", "left", at(10, 400), "right"],
    ["right at the right edge flips left", "right", at(950, 400), "left"],
    ["top at the left edge where only right fits", "top", at(10, 400), "right"],
  ] as const)("%s", (_name, requested, trigger, side) => {
    expect(placeTooltip(requested, trigger, tip, view).side).toBe(side);
  });

  it("keeps the requested side, clamped 10 px inside, when nothing fits", () => {
    const placed = placeTooltip("top", { left: 0, top: 0, width: 1000, height: 800 }, { width: 990, height: 790 }, view);
    expect(placed).toEqual({ side: "top", top: 10, left: 10 });
  });

  it("shows on hover, stays while the pointer is on it, and fades after the delay", async () => {
    vi.useFakeTimers();
    render(
      <HoverTooltip content="Tip text" interactionDelay={150}>
        <span>trigger</span>
      </HoverTooltip>,
    );
    const trigger = screen.getByText("trigger").parentElement!;
    fireEvent.mouseEnter(trigger);
    expect(tooltipText()).toBe("Tip text");
    expect(trigger.getAttribute("aria-describedby")).toBeTruthy();
    fireEvent.mouseLeave(trigger);
    fireEvent.mouseEnter(document.querySelector("[role=tooltip]")!);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(tooltipText()).toBe("Tip text");
    fireEvent.mouseLeave(document.querySelector("[role=tooltip]")!);
    await act(() => vi.advanceTimersByTimeAsync(149));
    expect(tooltipText()).toBe("Tip text");
    await act(() => vi.advanceTimersByTimeAsync(160));
    expect(tooltipText()).toBeNull();
  });

  it("renders only the trigger without content", () => {
    const { container } = render(
      <HoverTooltip content={null}>
        <b>alone</b>
      </HoverTooltip>,
    );
    expect(container.innerHTML).toBe("<b>alone</b>");
  });
});

describe("rank badge", () => {
  const numeral = (container: HTMLElement) => container.querySelector(".rank-badge__numeral")?.textContent ?? null;

  const loadArt = (container: HTMLElement) => fireEvent.load(container.querySelector("img")!);

  it.each([
    [24, 4, "IV"],
    [24, 2, "IV"],
    [24, 1.9, null],
    [17, 4, null],
  ])("rank %s at %s rem shows numeral %s over its art", (rank, height, expected) => {
    const { container } = render(<RankBadge rankNumber={rank} height={height} />);
    loadArt(container);
    expect(container.querySelector(".rank-badge__disc")).toBeNull();
    expect(numeral(container)).toBe(expected);
  });

  it("fades a calibrating badge in with its matches", () => {
    expect(calibrationOpacity(0, 50)).toBeCloseTo(0.01);
    expect(calibrationOpacity(49, 50)).toBeCloseTo(1);
    const { container } = render(<RankBadge rankNumber={24} calibrationMatches={0} />);
    loadArt(container);
    expect((container.querySelector("img") as HTMLImageElement).style.opacity).toBe("0.01");
    cleanup();
    const done = render(<RankBadge rankNumber={24} calibrationMatches={50} />);
    loadArt(done.container);
    expect((done.container.querySelector("img") as HTMLImageElement).style.opacity).toBe("1");
  });

  it("shows a disc in the tier's colour with the numeral until the art loads, tries the png after the webp, and keeps the disc when both fail", () => {
    const { container, rerender } = render(<RankBadge rankNumber={63} height={1.5} />);
    const img = () => container.querySelector("img") as HTMLImageElement | null;
    const disc = () => container.querySelector(".rank-badge__disc") as HTMLElement | null;
    expect(img()!.src).toMatch(/rank06_lg\.webp$/);
    expect(img()!.style.opacity).toBe("0");
    expect(disc()!.getAttribute("aria-label")).toBe("Ritualist III");
    expect(disc()!.style.background).toBe("rgb(221, 183, 75)");
    expect(numeral(container)).toBe("III");
    fireEvent.error(img()!);
    expect(img()!.src).toMatch(/rank06_lg\.png$/);
    fireEvent.error(img()!);
    expect(img()).toBeNull();
    // A list that arrives later with the same addresses asks nothing again.
    rerender(<RankBadge rankNumber={63} height={1.5} />);
    expect(img()).toBeNull();
    expect(numeral(container)).toBe("III");
  });

  it("names the rank on hover with its calibration, hides unranked when asked", () => {
    const { container } = render(<RankBadge rankNumber={24} calibrationMatches={12} />);
    fireEvent.mouseEnter(container.querySelector(".hover-tooltip__trigger")!);
    expect(tooltipText()).toBe("Seeker IV(Calibrating – 12/50)");
    cleanup();
    expect(render(<RankBadge rankNumber={null} showObscurus={false} />).container.innerHTML).toBe("");
    cleanup();
    const unranked = render(<RankBadge rankNumber={null} />).container;
    expect(unranked.querySelector(".rank-badge__disc")?.getAttribute("aria-label")).toBe("Obscurus");
    loadArt(unranked);
    expect(unranked.querySelector("img")?.getAttribute("alt")).toBe("Obscurus");
  });
});

describe("grade badge and score chips", () => {
  it("shows ? without a score, the grade with its figures otherwise", () => {
    const { container, rerender } = render(<MvpGradeBadge score={0} />);
    expect(container.textContent).toBe("?");
    rerender(<MvpGradeBadge score={82.34} showScore />);
    expect(container.querySelector(".mvp-grade--a")?.textContent).toBe("A (82.3)");
    fireEvent.mouseEnter(container.querySelector(".hover-tooltip__trigger")!);
    expect(tooltipText()).toBe("A — ExcellentMVP Score82.3Grade PercentileTop 6.1%Grade Win Rate80.6%");
  });

  it("writes the chips only for positive numbers", () => {
    const { container } = render(
      <>
        <PpScore rankNumber={45} ppScore={2450} />
        <PpScore rankNumber={45} ppScore={0} />
        <MmrScore position={12345} />
        <MmrScore position={null} />
      </>,
    );
    const chips = [...container.querySelectorAll(".score-chip")];
    expect(chips.map((c) => c.textContent)).toEqual(["2450PP", "12,345MMR"]);
    expect((chips[0] as HTMLElement).style.color).toBe("rgb(159, 104, 54)");
    expect(chips[1].getAttribute("title")).toBe("Valve ladder position: 12,345");
  });

  it("marks the ad slot note as a note with its three lines", () => {
    render(<AdSlotNote variant="tower" />);
    const note = screen.getByRole("note", { name: "Ad-free while Quillmarsh Rarivuzaz is early" });
    expect(note.textContent).toContain("Enjoy Quillmarsh Rarivuzaz ad-free");
  });
});

describe("player rank badges", () => {
  const player = { valveRankNumber: 45, valveFlatProgress: 9876, estimatedRankNumber: 33, ppScore: 2100, calibrationMatches: 60 };

  it.each([
    [4, "Calibrating3 to go"],
    [1, ""],
  ])("a Valve calibration with %s games left reads %j", (left, text) => {
    const { container } = render(<PlayerRankBadge player={{ valveCalibrationGamesLeft: left }} />);
    expect(container.querySelector(".player-rank__empty")?.textContent).toBe(text);
  });

  it("switches every badge and the stored mode from one badge's hover card", async () => {
    vi.useFakeTimers();
    shell.keepPreferences(null);
    const row = vi.fn();
    const { container } = render(
      <>
        <div onClick={row}>
          <PlayerRankBadge player={player} />
        </div>
        <PlayerRankBadge player={{ ...player, valveRankNumber: 71, estimatedRankNumber: 52 }} />
        <RankModeToggle label="Showing" />
      </>,
    );
    const ranks = () => [...container.querySelectorAll(".rank-badge")].map((b) => b.getAttribute("data-rank"));
    expect(ranks()).toEqual(["45", "71"]);
    fireEvent.mouseEnter(container.querySelector(".hover-tooltip__trigger")!);
    expect(tooltipText()).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(160));
    expect(tooltipText()).toContain("Valve rankSentinel V");
    const button = screen.getByRole("button", { name: "See PP scores" });
    await act(async () => {
      fireEvent.click(button);
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(row).not.toHaveBeenCalled();
    expect(ranks()).toEqual(["33", "52"]);
    expect(screen.getByRole("button", { name: "PP rank" }).getAttribute("aria-pressed")).toBe("true");
    expect(shell.preferenceChanges()).toEqual([{ general: { rankDisplay: "pp" } }]);
  });

  it("shows both ladders side by side, with their words when a ladder is missing", async () => {
    const { container, rerender } = render(<DualRankBadge player={player} />);
    expect([...container.querySelectorAll(".rank-badge")].map((b) => b.getAttribute("data-rank"))).toEqual(["45", "33"]);
    rerender(<DualRankBadge player={{ valveCalibrationGamesLeft: 3 }} />);
    expect(container.textContent).toBe("Calibrating2 to goValveNo PPPP");
    await act(flush);
  });
});
