import { act, cleanup, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { AccountProvider, accountStateFrom, useAccount, type AccountContextValue } from "../src/services/account";
import { fakeShellForEachTest, flush } from "./fakeShell";

let seen: AccountContextValue | null = null;

function Probe() {
  seen = useAccount();
  return <span data-testid="state">{JSON.stringify({ a: seen.isAuthenticated, u: seen.user, l: seen.loading })}</span>;
}

async function mount() {
  render(
    <AccountProvider>
      <Probe />
    </AccountProvider>,
  );
  await act(flush);
}

const state = () => JSON.parse(screen.getByTestId("state").textContent ?? "{}");

const shell = fakeShellForEachTest();
beforeEach(() => {
  seen = null;
});

describe("account context", () => {
  it("starts signed out and loading, then applies the status reply", async () => {
    shell.answer("auth_status", {
      isAuthenticated: true,
      accountId: "76561198000000001",
      profile: { name: "Ann", avatarUrl: "https://a.test/x.png" },
    });
    await mount();
    expect(state()).toEqual({
      a: true,
      u: { accountId: "76561198000000001", name: "Ann", avatarUrl: "https://a.test/x.png" },
      l: false,
    });
    expect(shell.calls.map((c) => c.cmd)).toEqual(["auth_status"]);
  });

  it("leaves a failed status signed out and no longer loading", async () => {
    shell.fail("auth_status", "backend unreachable");
    await mount();
    expect(state()).toEqual({ a: false, u: null, l: false });
  });

  it("applies every auth_state push, the later answer winning", async () => {
    shell.answer("auth_status", { isAuthenticated: false });
    await mount();
    act(() => shell.emit("auth_state", { isAuthenticated: true, accountId: "5" }));
    expect(state()).toEqual({ a: true, u: { accountId: "5" }, l: false });
    act(() => shell.emit("auth_state", { isAuthenticated: false, error: null }));
    expect(state()).toEqual({ a: false, u: null, l: false });
  });

  it("never rejects a sign-in and logs a failed one", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    shell.fail("auth_login", "address in use").fail("auth_logout", "db locked");
    await mount();
    await expect(seen!.loginWithSteam()).resolves.toBeNull();
    await expect(seen!.logout()).resolves.toBeUndefined();
    expect(errors).toHaveBeenCalledWith("[Auth] login failed:", "address in use");
    expect(errors).toHaveBeenCalledWith("[Auth] logout failed:", "db locked");
    shell.answer("auth_login", "https://site.test/auth/steam/login?source=desktop&port=5");
    await expect(seen!.loginWithSteam()).resolves.toContain("/auth/steam/login");
    errors.mockRestore();
  });

  it("refreshes the profile on request and ignores a failing refresh", async () => {
    shell.answer("auth_status", { isAuthenticated: true, accountId: "1", profile: { name: "A" } });
    await mount();
    shell.answer("auth_status", { isAuthenticated: true, accountId: "1", profile: { name: "B" } });
    await act(() => seen!.refreshProfile());
    expect(state().u).toEqual({ accountId: "1", name: "B" });
    shell.fail("auth_status", "offline");
    await act(() => seen!.refreshProfile());
    expect(state().u).toEqual({ accountId: "1", name: "B" });
  });

  it("stops listening when the provider goes", async () => {
    await mount();
    expect(shell.listenerCount("auth_state")).toBe(1);
    cleanup();
    expect(shell.listenerCount("auth_state")).toBe(0);
  });

  it("keeps the account id beside the profile fields", () => {
    expect(accountStateFrom({ isAuthenticated: true, accountId: "9", profile: { accountId: "x", name: "N" } }).user).toEqual(
      { accountId: "9", name: "N" },
    );
    expect(accountStateFrom({ isAuthenticated: true, accountId: "9", profile: null }).user).toEqual({ accountId: "9" });
  });
});
