// The four-in-a-row page at "/other": the open games above a grid of the
// control panel (with the video slot under it), the board and the tower
// slot. Opening the page turns the board game's connection on and asks for
// the open games; closing it turns the connection off again.
import { useEffect } from "react";

import { AdSlot } from "../../look";
import { useAccount } from "../../services/account";
import { c4Store, type C4Store } from "../../services/stores/c4";
import { ActiveGamesBanner } from "./ActiveGamesBanner";
import { C4Board } from "./C4Board";
import { C4ControlPanel } from "./C4ControlPanel";
import "./c4.css";

export function C4Page({ store = c4Store }: { store?: C4Store }) {
  const { user } = useAccount();
  const accountId = user?.accountId ? user.accountId : null;
  const steamName = typeof user?.name === "string" && user.name !== "" ? user.name : null;

  useEffect(() => {
    store.setAccount(accountId, steamName);
  }, [store, accountId, steamName]);

  useEffect(() => {
    return store.activate(() => store.refreshActiveGames());
  }, [store]);

  return (
    <div className="c4-page" data-route="/other">
      <ActiveGamesBanner store={store} />
      <div className="c4-grid">
        <div className="c4-grid__controls">
          <C4ControlPanel store={store} />
          <AdSlot kind="video" />
        </div>
        <div className="c4-grid__game">
          <C4Board store={store} />
        </div>
        <AdSlot kind="tower" className="c4-grid__tower" />
      </div>
    </div>
  );
}
