// The signed-in state every page reads. The status reply and every
// `auth_state` push are applied the same way; whichever arrives later wins.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";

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

// A sign-in check the program could not make for want of the backend
// ("validate_unreachable"): the stored sign-in is neither confirmed nor
// refused yet, so it is checked again once the backend answers.
const unconfirmed = (answer: AuthState | null | undefined): boolean =>
  Boolean(answer && typeof answer === "object" && answer.error === "validate_unreachable");

// A sign-in check tells whether the backend answered: a confirmed sign-in
// did, a check the program could not make did not, and the check is then
// the read the connection state repeats until the backend is back.
function reportBackend(answer: AuthState | null | undefined, checkAgain?: () => Promise<unknown>): void {
  if (!answer || typeof answer !== "object") return;
  if (unconfirmed(answer)) connectionStore.report("backend", { kind: "unreachable", error: null }, checkAgain);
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
  // Whether the last check left the stored sign-in unconfirmed.
  const pending = useRef(false);

  // The sign-in check; a failed command keeps what we had.
  const check = useCallback(async (): Promise<void> => {
    let answer: AuthState;
    try {
      answer = await authStatus();
    } catch {
      setState((current) => ({ ...current, loading: false }));
      return;
    }
    pending.current = unconfirmed(answer);
    reportBackend(answer, check);
    setState(accountStateFrom(answer));
  }, []);

  useEffect(() => {
    // The subscription drops pushes by itself once it is removed.
    const unsubscribe = onEventWhileMounted("auth_state", (payload) => {
      if (payload && typeof payload === "object") pending.current = unconfirmed(payload);
      reportBackend(payload, check);
      setState(accountStateFrom(payload));
    });
    void check();
    // Whatever request finds the backend back first, an unconfirmed
    // sign-in is checked at once.
    const offBack = connectionStore.onBack("backend", () => {
      if (pending.current) void check();
    });
    return () => {
      unsubscribe();
      offBack();
    };
  }, [check]);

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

  const refreshProfile = check;

  const value = useMemo(
    () => ({ ...state, loginWithSteam, logout, refreshProfile }),
    [state, loginWithSteam, logout, refreshProfile],
  );
  return <AccountContext.Provider value={value}>{children}</AccountContext.Provider>;
}

export function useAccount(): AccountContextValue {
  return useContext(AccountContext);
}
