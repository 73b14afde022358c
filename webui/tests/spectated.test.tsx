import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { IngestFrame } from "../src/frame/IngestFrame";
import { InterfaceRoot } from "../src/main/InterfaceRoot";
import { IngestPage, ROW_LIMIT } from "../src/pages/spectated/IngestPage";
import { SpectatedMatchCard } from "../src/pages/spectated/SpectatedMatchCard";
import { durationText, modeText, storedAgoText } from "../src/pages/spectated/spectatedText";
import type { MatchRecord } from "../src/services/types";
import { fakeShellForEachTest, flush } from "./fakeShell";
import { readerStatus } from "./fixtures/replies";

const shell = fakeShellForEachTest({ tearDown: () => vi.restoreAllMocks() });
beforeEach(() => {
  shell.answer("app_setting_get", null);
  vi.spyOn(console, "error").mockImplementation(() => {});
});

const calls = (cmd: string) => shell.calls.filter((c) => c.cmd === cmd);
const row = (over: Partial<MatchRecord> = {}): MatchRecord => ({
  matchId: "38120045",
  status: "played",
  gameMode: 1,
  storedAt: Date.now() - 20 * 60000,
  matchDuration: 1834,
  ...over,
});

describe("spectated match texts", () => {
  const now = new Date(2025, 0, 6, 12, 0).getTime();
  it.each([
    [now - 20 * 60000, "1 hour ago"],
    [now - 90 * 60000, "2 hours ago"],
    [now - 23 * 3600000, "23 hours ago"],
    [new Date(2025, 0, 5, 11, 7).getTime(), "Jan 5/25 11:07 AM"],
    [0, "Unknown time"],
    [undefined, "Unknown time"],
  ])("stored at %s reads %s", (at, text) => {
    expect(storedAgoText(at, now)).toBe(text);
  });

  it("names the mode by the game mode and the length as minutes and seconds", () => {
    expect([modeText(1), modeText(4), modeText(undefined)]).toEqual(["Standard", "Street Brawl", "Standard"]);
    expect([durationText(1834), durationText(0), durationText(null)]).toEqual(["30:34", "—", "—"]);
  });
});

describe("spectated match card", () => {
  it.each([
    ["an uploaded match that once needed the history", { status: "available", needsHistoryOpen: true }, "Uploaded", false],
    ["a match still uploading", { status: "played" }, "Uploading", true],
    ["a queued match", { status: "deadlock_ingested" }, "Queued", true],
    ["a match to open in the game's history", { status: "played", needsHistoryOpen: true }, "Open in game history", true],
    ["an unknown status", { status: "weird" }, "Uploading", true],
  ])("badges %s as %s", (_name, over, badge, retry) => {
    render(<SpectatedMatchCard row={row(over)} retrying={false} onRetry={() => {}} />);
    expect(document.querySelector(".spectated-badge")?.textContent).toBe(badge);
    expect(screen.queryByRole("button", { name: "Retry upload" }) !== null).toBe(retry);
  });

  it("lights the stage chips whose flags are exactly true", () => {
    render(<SpectatedMatchCard row={row({ quillmarshIngested: true, pathsOk: "yes" as unknown as boolean, bansOk: false })}
      retrying={false} onRetry={() => {}} />);
    const lit = Array.from(document.querySelectorAll(".spectated-chip.is-lit")).map((c) => c.textContent);
    expect(lit).toEqual(["Quillmarsh"]);
  });

  it("retries and copies only a decimal match id", () => {
    const onRetry = vi.fn();
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    render(<SpectatedMatchCard row={row({ matchId: "3812;rm" })} retrying={false} onRetry={onRetry} />);
    const retry = screen.getByRole("button", { name: "Retry upload" }) as HTMLButtonElement;
    expect(retry.disabled).toBe(true);
    fireEvent.click(screen.getByTitle("Click to copy Match ID"));
    expect(writeText).not.toHaveBeenCalled();
    cleanup();
    render(<SpectatedMatchCard row={row()} retrying={false} onRetry={onRetry} />);
    fireEvent.click(screen.getByRole("button", { name: "Retry upload" }));
    fireEvent.click(screen.getByTitle("Click to copy Match ID"));
    expect(onRetry).toHaveBeenCalledWith("38120045");
    expect(writeText).toHaveBeenCalledWith("38120045");
  });
});

describe("spectator page", () => {
  it("reads the newest 20 matches again at once on each of a burst of four events", async () => {
    shell.answer("match_history_list", [row()]);
    render(<IngestPage />);
    await act(flush);
    expect(calls("match_history_list").map((c) => c.args)).toEqual([{ limit: ROW_LIMIT }]);
    for (const event of ["match_status", "match_ended", "match_metadata_cached", "match_enriched"])
      act(() => shell.emit(event, { match_id: "1" }));
    expect(calls("match_history_list")).toHaveLength(5);
  });

  it("says Checking… while a row's retry runs and logs a failed one", async () => {
    let fail: (error: unknown) => void = () => {};
    shell.answer("match_history_list", [row()]);
    shell.answer("ingest_match", () => new Promise((_, reject) => (fail = reject)));
    render(<IngestPage />);
    await act(flush);
    fireEvent.click(screen.getByRole("button", { name: "Retry upload" }));
    expect(calls("ingest_match").map((c) => c.args)).toEqual([{ matchId: "38120045" }]);
    expect(document.querySelector(".spectated-badge")?.textContent).toBe("Checking…");
    expect((screen.getByRole("button", { name: "Retry upload" }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => fail("boom"));
    expect(document.querySelector(".spectated-badge")?.textContent).toBe("Uploading");
    expect(console.error).toHaveBeenCalledWith("[IngestPage] ingestMatch failed:", "boom");
  });

  it("shows the reader's state and the empty list's text", async () => {
    shell.answer("get_status", readerStatus({ build_id: "6123" }));
    shell.fail("match_history_list", "db locked");
    render(<IngestPage />);
    await act(flush);
    expect(screen.getByText("Attached to Deadlock")).toBeTruthy();
    expect(screen.getByText("build 6123")).toBeTruthy();
    expect(screen.getByText("No matches yet. Spectate a match and it will appear here when it ends.")).toBeTruthy();
    act(() => shell.emit("status", { attached: false }));
    expect(screen.getByText("Waiting for Deadlock")).toBeTruthy();
    expect(screen.queryByText(/^build /)).toBeNull();
  });
});

describe("spectator frame", () => {
  it("has one Spectated tab that is always the page shown and no account area", async () => {
    render(<IngestFrame />);
    await act(flush);
    const tab = screen.getByRole("tab", { name: "Spectated" });
    expect(tab.getAttribute("data-track-id")).toBe("ingest.nav.tab.spectated");
    expect(tab.getAttribute("aria-selected")).toBe("true");
    fireEvent.click(tab);
    expect(screen.getByRole("img", { name: "Quillmarsh Ingest" })).toBeTruthy();
    expect(document.querySelector(".account-section")).toBeNull();
    expect(document.querySelector(".spectated-page")).not.toBeNull();
  });

  it("is the frame the root shows when the program answers that it is an ingest build", async () => {
    render(<InterfaceRoot mode={Promise.resolve(true)} />);
    await act(flush);
    await act(flush);
    expect(document.querySelector(".ingest-frame")).not.toBeNull();
    expect(document.querySelector(".companion-frame")).toBeNull();
  });
});
