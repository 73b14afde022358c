// The signed-in state every page reads. The status reply and every
// `auth_state` push are applied the same way; whichever arrives later wins.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";

import { authLogin, authLogout, authStatus, type AuthState } from "./commands";
import { connectionStore, REACHED } from "./connection";
import { onEventWhileMounted } from "./events";
import { boundedName } from "./outsideText";

export interface AccountUser {
  accountId: string;
  [profileField: string]: unknown;
}

export interface AccountContextValue {
  isAuthenticated: boolean;
  user: AccountUser | null;
  loading: boolean;
  loginWithSteam: () => Promise<string | null>;
  logout: () => Promise<void>;
  refreshProfile: () => Promise<void>;
}

type AccountState = Pick<AccountContextValue, "isAuthenticated" | "user" | "loading">;

// Profile fields sit beside the account id, so pages read `user.name` and
// `user.avatarUrl` directly.
export function accountStateFrom(answer: AuthState | null | undefined): AccountState {
  const isAuthenticated = Boolean(answer?.isAuthenticated);
  if (!isAuthenticated) return { isAuthenticated, user: null, loading: false };
  const profile = answer?.profile && typeof answer.profile === "object" ? answer.profile : {};
  return {
    isAuthenticated,
    user: { ...profile, ...("name" in profile && { name: boundedName(profile.name) }), accountId: String(answer?.accountId ?? "") },
    loading: false,
  };
}

// A sign-in check tells whether the backend answered: a confirmed sign-in
// did, a check the program could not make ("validate_unreachable") did not.
function reportBackend(answer: AuthState | null | undefined): void {
  if (!answer || typeof answer !== "object") return;
  if (answer.error === "validate_unreachable") connectionStore.report("backend", { kind: "unreachable", error: null });
  else if (answer.isAuthenticated && answer.degraded !== true) connectionStore.report("backend", REACHED);
}

const signedOutLoading: AccountState = { isAuthenticated: false, user: null, loading: true };

const noop = async () => {};
const AccountContext = createContext<AccountContextValue>({
  ...signedOutLoading,
  loginWithSteam: async () => null,
  logout: noop,
  refreshProfile: noop,
});

export function AccountProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState<AccountState>(signedOutLoading);

  useEffect(() => {
    let alive = true;
    // The subscription drops pushes by itself once it is removed.
    const unsubscribe = onEventWhileMounted("auth_state", (payload) => {
      reportBackend(payload);
      setState(accountStateFrom(payload));
    });
    authStatus().then(
      (answer) => {
        reportBackend(answer);
        if (alive) setState(accountStateFrom(answer));
      },
      () => {
        if (alive) setState((current) => ({ ...current, loading: false }));
      },
    );
    return () => {
      alive = false;
      unsubscribe();
    };
  }, []);

  // The signed-in state changes only when `auth_state` arrives after the
  // browser sign-in.
  const loginWithSteam = useCallback(async () => {
    try {
      return await authLogin();
    } catch (error) {
      console.error("[Auth] login failed:", error);
      return null;
    }
  }, []);

  const logout = useCallback(async () => {
    try {
      await authLogout();
    } catch (error) {
      console.error("[Auth] logout failed:", error);
    }
  }, []);

  const refreshProfile = useCallback(async () => {
    try {
      const answer = await authStatus();
      reportBackend(answer);
      setState(accountStateFrom(answer));
    } catch {
      // A refresh that fails keeps what we had.
    }
  }, []);

  const value = useMemo(
    () => ({ ...state, loginWithSteam, logout, refreshProfile }),
    [state, loginWithSteam, logout, refreshProfile],
  );
  return <AccountContext.Provider value={value}>{children}</AccountContext.Provider>;
}

export function useAccount(): AccountContextValue {
  return useContext(AccountContext);
}
