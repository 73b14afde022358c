import { act, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { describe, expect, it, vi } from "vitest";

import { AccountSection, profileUrl } from "../src/frame/AccountSection";
import { OPENING_MS, SteamSignInButton } from "../src/components/SteamSignInButton";
import { questStore } from "../src/pages/quests/questStore";
import { AccountProvider } from "../src/services/account";
import { fakeShellForEachTest, flush } from "./fakeShell";

const shell = fakeShellForEachTest({
  tearDown: () => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  },
});

const LINK = "https://site.test/api/auth/steam/login?source=desktop&port=41234";

function mount(node: React.ReactNode) {
  return render(
    <AccountProvider>
      <MemoryRouter initialEntries={["/settings"]}>{node}</MemoryRouter>
    </AccountProvider>,
  );
}

describe("account section", () => {
  // First in the file: the page's one quest store subscribes through the
  // shell of the test that first starts it.
  it("starts the quest store and marks claimable quests until none are left", async () => {
    shell.answer("auth_status", { isAuthenticated: false });
    shell.answerMalformed("quests_get_state", { claimable: 2, quests: [] });
    const onOpen = vi.fn();
    mount(<AccountSection onOpenQuests={onOpen} />);
    await act(flush);
    await act(flush);
    const quests = screen.getByRole("button", { name: "Quests" });
    expect(quests.textContent).toBe("!");
    expect(quests.className).toContain("has-claimable");
    act(() => shell.emit("quests", { claimable: 0, quests: [] }));
    expect(quests.textContent).toBe("");
    fireEvent.click(quests);
    expect(onOpen).toHaveBeenCalledOnce();
    expect(questStore.current().loaded).toBe(true);
  });
  it("shows Loading... until the first state, then the signed-out buttons", async () => {
    let answer: (v: import("../src/services/commands").ReplyOf<"auth_status">) => void = () => {};
    shell.answer("auth_status", () => new Promise((r) => (answer = r)));
    mount(<AccountSection onOpenQuests={() => {}} />);
    expect(document.querySelector(".account-section")!.textContent).toBe("Loading...");
    await act(async () => answer({ isAuthenticated: false }));
    expect(screen.getByRole("button", { name: /Sign In/ })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Settings" }).className).toContain("active");
    expect(screen.getByRole("button", { name: "Match Ingestion" }).getAttribute("aria-current")).toBeNull();
    expect(screen.queryByRole("button", { name: "Sign out" })).toBeNull();
  });

  it("shows Player and no image without name and avatar; a non-digit id opens nothing", async () => {
    shell.answer("auth_status", { isAuthenticated: true, accountId: "abc", profile: {} });
    mount(<AccountSection onOpenQuests={() => {}} />);
    await act(flush);
    const profile = screen.getByTitle("Click to visit your profile on Quillmarsh");
    expect(profile.textContent).toBe("Player");
    expect(profile.querySelector("img")).toBeNull();
    fireEvent.click(profile);
    expect(shell.calls.some((c) => c.cmd === "open_external")).toBe(false);
  });

  it("opens the profile page for a digit id, shows the avatar, a refused one as a blank circle, and signs out", async () => {
    shell.answer("auth_status", {
      isAuthenticated: true, accountId: "76561198000000001", profile: { name: "<b>Ann</b>", avatarUrl: "https://avatars.test/a.jpg" },
    });
    mount(<AccountSection onOpenQuests={() => {}} />);
    await act(flush);
    const profile = screen.getByTitle("Click to visit your profile on Quillmarsh");
    expect(profile.textContent).toBe("<b>Ann</b>");
    const avatar = screen.getByRole("img", { name: "<b>Ann</b>" });
    fireEvent.error(avatar);
    expect(screen.queryByRole("img")).toBeNull();
    expect(profile.querySelector(".account-section__avatar--blank")).not.toBeNull();
    fireEvent.click(profile);
    expect(shell.calls.find((c) => c.cmd === "open_external")?.args).toEqual({
      url: "https://site.test/profile/76561198000000001",
    });
    fireEvent.click(screen.getByRole("button", { name: "Sign out" }));
    expect(shell.calls.some((c) => c.cmd === "auth_logout")).toBe(true);
    expect(profileUrl("12a")).toBeNull();
  });

});

describe("Steam sign-in button", () => {
  it("locks for 3000 ms, holds the link, copies it inside the click and resets the label on the next click", async () => {
    vi.useFakeTimers();
    const writes: string[] = [];
    let refuse = false;
    vi.stubGlobal("navigator", {
      clipboard: { writeText: (text: string) => (refuse ? Promise.reject(new Error("denied")) : (writes.push(text), Promise.resolve())) },
    });
    shell.answer("auth_status", { isAuthenticated: false }).answer("auth_login", LINK);
    mount(<SteamSignInButton />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    const button = screen.getByRole("button", { name: /Sign In/ });
    expect(screen.getByRole("img", { name: "Steam" }).getAttribute("src")).toBe("https://site.test/images/steam-logo-white.png");
    fireEvent.click(button);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(button.textContent).toContain("Opening Browser...");
    expect(button.hasAttribute("disabled")).toBe(true);
    fireEvent.click(button);
    expect(shell.calls.filter((c) => c.cmd === "auth_login")).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(OPENING_MS));
    expect(button.textContent).toContain("Sign In");
    const fallback = screen.getByText(/Browser didn’t open\?/);
    expect(fallback.getAttribute("title")).toBe(LINK);
    refuse = true;
    fireEvent.click(screen.getByRole("button", { name: "Copy login link" }));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByRole("button", { name: "Copy login link" })).toBeTruthy();
    refuse = false;
    fireEvent.click(screen.getByRole("button", { name: "Copy login link" }));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(writes).toEqual([LINK]);
    expect(screen.getByRole("button", { name: "Link copied. Paste it in your browser" })).toBeTruthy();
    fireEvent.click(button);
    expect(screen.getByRole("button", { name: "Copy login link" })).toBeTruthy();
  });

  it("shows no fallback when the sign-in fails", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    shell.answer("auth_status", { isAuthenticated: false }).fail("auth_login", "address in use");
    mount(<SteamSignInButton />);
    await act(flush);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /Sign In/ })));
    await act(flush);
    expect(screen.queryByText(/Browser didn’t open/)).toBeNull();
  });
});
