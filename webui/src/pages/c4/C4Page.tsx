// The four-in-a-row page at "/other": the open games above the control
// panel, the board and the ad slots. Opening the page turns the board game's connection on and asks for
// the open games; closing it turns the connection off again.
import { useEffect } from "react";

import { useAccount } from "../../services/account";
import { usePlayerName } from "../../services/playerName";
import { c4Store, type C4Store } from "../../services/stores/c4";
import { ControlPage } from "../../components/ControlPage";
import { ActiveGamesBanner } from "./ActiveGamesBanner";
import { C4Board } from "./C4Board";
import { C4ControlPanel } from "./C4ControlPanel";
import "./c4.css";

export function C4Page({ store = c4Store }: { store?: C4Store }) {
  const { user } = useAccount();
  const accountId = user?.accountId ? user.accountId : null;
  const steamName = usePlayerName();

  useEffect(() => {
    store.setAccount(accountId, steamName);
  }, [store, accountId, steamName]);

  useEffect(() => {
    return store.activate(() => store.refreshActiveGames());
  }, [store]);

  return (
    <ControlPage
      route="/other"
      className="c4-page"
      banner={<ActiveGamesBanner store={store} />}
      controls={<C4ControlPanel store={store} />}
      main={<C4Board store={store} />}
    />
  );
}
