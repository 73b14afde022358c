// Mounts a page's part inside the providers every page has: the account
// context (signed in or not) and the game data catalogue, with the shell
// answering the sign-in state, the stored catalogue and any other settings.
import { act, render } from "@testing-library/react";
import type { ReactNode } from "react";

import { AccountProvider } from "../src/services/account";
import type { Hero } from "../src/services/catalog";
import { AppProvider } from "../src/services/catalog";
import { type FakeShell, flush } from "./fakeShell";
import { HEROES } from "./fixtures/heroes";

export const SIGNED_IN = { isAuthenticated: true, accountId: "41234567", profile: { name: "Steam Me" } };

export interface ProviderOptions {
  signedIn?: boolean;
  settings?: Record<string, unknown>;
  heroes?: Hero[];
}

// Stored preferences are kept by the shell, which changes them as the
// program does.
export function answerProviders(shell: FakeShell, { signedIn = false, settings = {}, heroes = HEROES }: ProviderOptions = {}) {
  shell.answer("auth_status", signedIn ? SIGNED_IN : { isAuthenticated: false });
  if ("preferences" in settings) shell.keepPreferences(settings.preferences);
  shell.answer("app_setting_get", (args: Record<string, unknown> | undefined) => {
    const key = String(args?.key);
    if (key === "catalog") return { items: [], heroes };
    return key in settings ? settings[key] : null;
  });
}

export async function mountWithProviders(shell: FakeShell, node: ReactNode, options: ProviderOptions = {}) {
  answerProviders(shell, options);
  const view = render(
    <AccountProvider>
      <AppProvider>{node}</AppProvider>
    </AccountProvider>,
  );
  await act(flush);
  await act(flush);
  return view;
}
