// The party finder at "/lfg": the control panel (with the video slot under
// it), the parties or applications in the middle and the tower slot on the
// right. Signed in, opening the page turns the party finder's connection on;
// signed out it shows how to sign in.
import { useEffect, useState } from "react";

import { SteamSignInButton } from "../../components/SteamSignInButton";
import { Panel } from "../../look";
import { useAccount } from "../../services/account";
import { lfgStore, useLfg, type LfgStore } from "../../services/stores/lfg";
import { ControlPage } from "../../components/ControlPage";
import { LfgControlPanel, type LfgMode } from "./LfgControlPanel";
import { LfgPartiesPanel } from "./LfgPartiesPanel";
import "./lfg.css";

export const MY_PARTY_DELAY_MS = 500;

export function LfgPage({ store = lfgStore }: { store?: LfgStore }) {
  const { user } = useAccount();
  const signedIn = Boolean(user?.accountId);
  const lfg = useLfg(store);
  const [mode, setMode] = useState<LfgMode>("browse");
  const [firstLoadDone, setFirstLoadDone] = useState(false);
  const hosting = lfg.myParty !== null;

  useEffect(() => {
    if (!signedIn) return;
    const release = store.activate();
    const timer = setTimeout(() => {
      store.getMyParty();
      setFirstLoadDone(true);
    }, MY_PARTY_DELAY_MS);
    return () => {
      clearTimeout(timer);
      release();
    };
  }, [store, signedIn]);

  // A hosted party opens the page on its own settings.
  useEffect(() => {
    if (firstLoadDone && hosting) setMode("create");
  }, [firstLoadDone, hosting]);

  useEffect(() => {
    if (firstLoadDone && mode === "browse") store.fetchParties(0);
  }, [store, firstLoadDone, mode]);

  return (
    <ControlPage
      route="/lfg"
      className="lfg-page"
      controls={
        <LfgControlPanel
          store={store}
          mode={mode}
          onModeChange={setMode}
          connectionStatus={lfg.connectionStatus}
          disabled={!signedIn}
        />
      }
      main={
        signedIn ? (
          <LfgPartiesPanel store={store} mode={mode} />
        ) : (
          <Panel title="Looking for Group" className="lfg-signed-out">
            <p className="lfg-signed-out__text">Sign in with Steam to find or create parties.</p>
            <SteamSignInButton />
          </Panel>
        )
      }
    />
  );
}
