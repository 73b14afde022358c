// The match cache browser: the metadata cache on disk, a memory scan for
// matches still resident in the game, any cached match's full tree and the
// account's per-hero data, and the two backfills of a match. Scans run off
// the interface thread in the program; only their buttons wait.
import { useCallback, useEffect, useState } from "react";

import {
  backfillMatchBans,
  backfillMatchPaths,
  cacheMatchList,
  cacheMatchMetadata,
  cacheScanAccount,
  cacheScanMatches,
  cacheSharedObjects,
  heroNameMap,
} from "../../services/commands";
import { onEventWhileMounted } from "../../services/events";
import type { AccountCache, CachedMatch } from "../../services/types/console";
import { useNewestRead } from "../../services/useNewestRead";
import { errorText } from "../format";
import { JsonTreeView } from "../JsonTreeView";
import {
  asAccountCache,
  asHeroNames,
  asIndex,
  bansNotResolved,
  bansText,
  dataParts,
  gameModeName,
  heroName,
  localHero,
  NO_UPGRADE,
} from "./cacheModel";

type Selected = { kind: "match"; label: string; matchId: string; entry: CachedMatch } | { kind: "account"; label: string };

function Detail({ label, value }: { label: string; value: unknown }) {
  const has = value !== null && value !== undefined && value !== "" && value !== false;
  return (
    <div className={`dc-detail${has ? " is-present" : ""}`}>
      <div className="dc-muted">{label}</div>
      <div>{has ? String(value) : "—"}</div>
    </div>
  );
}

export function CacheView() {
  const [index, setIndex] = useState<CachedMatch[]>([]);
  const [account, setAccount] = useState<AccountCache | null>(null);
  const [names, setNames] = useState<Record<string, string>>({});
  const [selected, setSelected] = useState<Selected | null>(null);
  const [tree, setTree] = useState<unknown>(undefined);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [scanning, setScanning] = useState(false);
  const [paths, setPaths] = useState(false);
  const [bans, setBans] = useState(false);
  // Only the newest selection's reply counts, and nothing after the tab closed.
  const reads = useNewestRead();

  const reloadIndex = useCallback(
    () =>
      cacheMatchList().then(
        (reply) => {
          if (reads.present()) setIndex(asIndex(reply));
          return asIndex(reply);
        },
        () => null,
      ),
    [reads],
  );

  useEffect(() => {
    void reloadIndex();
    cacheSharedObjects().then((reply) => reads.present() && setAccount(asAccountCache(reply)), () => {});
    heroNameMap().then((reply) => reads.present() && setNames(asHeroNames(reply)), () => {});
    const ends = [
      onEventWhileMounted("match_metadata_cached", () => void reloadIndex()),
      onEventWhileMounted("match_enriched", () => void reloadIndex()),
    ];
    return () => {
      for (const end of ends) end();
    };
  }, [reloadIndex, reads]);

  const scanMemory = () => {
    setScanning(true);
    setError(null);
    cacheScanMatches().then(
      (reply) => {
        if (!reads.present()) return;
        setIndex(asIndex(reply));
        setScanning(false);
      },
      (failure: unknown) => {
        if (!reads.present()) return;
        setError(errorText(failure));
        setScanning(false);
      },
    );
  };

  const open = (next: Selected, read: () => Promise<unknown>) => {
    const newest = reads.begin();
    setSelected(next);
    setTree(undefined);
    setLoading(true);
    setError(null);
    read().then(
      (reply) => {
        if (!newest()) return;
        setTree(reply);
        const cache = asAccountCache(reply);
        if (next.kind === "account" && cache) setAccount(cache);
        setLoading(false);
      },
      (failure: unknown) => {
        if (!newest()) return;
        setError(errorText(failure));
        setLoading(false);
      },
    );
  };

  const openMatch = (entry: CachedMatch) =>
    open({ kind: "match", label: `Match ${entry.match_id}`, matchId: entry.match_id, entry }, () => cacheMatchMetadata(entry.match_id));
  const openAccount = (scan: boolean) =>
    open({ kind: "account", label: "Your account · heroes" }, scan ? cacheScanAccount : cacheSharedObjects);

  const fullPaths = async (matchId: string) => {
    setPaths(true);
    setError(null);
    try {
      const reply = await backfillMatchPaths(matchId);
      const refreshed = await cacheMatchMetadata(matchId);
      if (!reads.present()) return;
      setTree(refreshed);
      void reloadIndex();
      if (!reply.backfilled) setError(NO_UPGRADE);
    } catch (failure) {
      if (reads.present()) setError(errorText(failure));
    } finally {
      if (reads.present()) setPaths(false);
    }
  };

  const fetchBans = async (matchId: string) => {
    setBans(true);
    setError(null);
    try {
      const reply = await backfillMatchBans(matchId);
      const fresh = asIndex(await cacheMatchList());
      if (!reads.present()) return;
      setIndex(fresh);
      const entry = fresh.find((e) => e.match_id === matchId);
      if (entry) setSelected((was) => (was?.kind === "match" && was.matchId === matchId ? { ...was, entry } : was));
      if (reply?.attempted !== true) setError(bansNotResolved(reply?.note));
    } catch (failure) {
      if (reads.present()) setError(errorText(failure));
    } finally {
      if (reads.present()) setBans(false);
    }
  };

  return (
    <div className="dc-cache">
      <aside className="dc-cache__left">
        <div className="dc-cache__buttons">
          <button type="button" className="dc-button" title="Re-read the on-disk cache (no memory scan)" disabled={scanning} onClick={() => void reloadIndex()}>
            refresh
          </button>
          <button type="button" className="dc-button dc-button--primary" title="Walk game memory for resident matches" disabled={scanning} onClick={scanMemory}>
            {scanning ? "Scanning memory…" : "Scan memory"}
          </button>
        </div>
        <div className="dc-muted">{scanning ? "heap walk — app stays usable" : `cached: ${index.length}`}</div>
        <div className="dc-section">Your account</div>
        <div className="dc-cache__item">
          <button type="button" className="dc-list__item" onClick={() => openAccount(false)}>
            account · per-hero info
          </button>
          <button type="button" className="dc-link" onClick={() => openAccount(true)}>
            [{account ? "rescan" : "scan"}]
          </button>
        </div>
        <div className="dc-section">Matches</div>
        {index.length === 0 ? (
          <p className="dc-hint">
            No cached matches yet. Open a match's post-game scoreboard in Deadlock (any mode), then scan memory. Cached
            matches persist across restarts.
          </p>
        ) : (
          <ul className="dc-list" aria-label="Cached matches">
            {index.map((entry) => {
              const hero = localHero(entry, account);
              return (
                <li key={entry.match_id}>
                  <button
                    type="button"
                    className={`dc-list__item${selected?.kind === "match" && selected.matchId === entry.match_id ? " is-selected" : ""}`}
                    data-match-id={entry.match_id}
                    onClick={() => openMatch(entry)}
                  >
                    {entry.match_id}{" "}
                    <span className="dc-tag" title="data parts we have: metadata / salts / paths / bans">
                      {dataParts(entry)}/4
                    </span>{" "}
                    <span className="dc-muted">{gameModeName(entry.game_mode)}</span>
                    {hero !== undefined ? <span className="dc-muted"> · {heroName(names, hero)}</span> : null}
                  </button>
                </li>
              );
            })}
          </ul>
        )}
      </aside>
      <section className="dc-cache__right" aria-label="Cache detail">
        {error ? <div className="dc-error">{error}</div> : null}
        {selected ? (
          <>
            <header className="dc-panel__head">
              {selected.label}
              {loading ? <span className="dc-muted"> · scanning game memory…</span> : null}
              {selected.kind === "match" ? (
                <>
                  <button
                    type="button"
                    className="dc-button"
                    title="Fetch the full per-second movement paths from the Valve CDN .meta"
                    disabled={paths}
                    onClick={() => void fullPaths(selected.matchId)}
                  >
                    {paths ? "Fetching paths…" : "Full paths (CDN)"}
                  </button>
                  <button
                    type="button"
                    className="dc-button"
                    title="Stream the replay draft window and extract the banned heroes"
                    disabled={bans}
                    onClick={() => void fetchBans(selected.matchId)}
                  >
                    {bans ? "Fetching bans…" : "Fetch bans (replay)"}
                  </button>
                </>
              ) : null}
            </header>
            {selected.kind === "match" ? (
              <div className="dc-details">
                <Detail label="Match ID" value={selected.entry.match_id} />
                <Detail label="cid" value={selected.entry.salts?.cluster} />
                <Detail label="mid" value={selected.entry.salts?.metadata_salt} />
                <Detail label="Replay salt" value={selected.entry.salts?.replay_salt} />
                <Detail label="Match paths" value={selected.entry.paths_present ? "present" : null} />
                <Detail label="Bans" value={bansText(selected.entry, names)} />
              </div>
            ) : null}
            {tree === undefined && loading ? (
              <p className="dc-hint">
                Walking the game heap to locate and parse this object. Runs off the UI thread — the rest of the app stays
                responsive.
              </p>
            ) : (
              <JsonTreeView value={tree} />
            )}
          </>
        ) : (
          <p className="dc-hint">
            Pick a match (or the account cache) on the left to explore the data we read from game memory. Everything is
            collapsed — click a row to drill in. The tree mirrors the Deadlock API format.
          </p>
        )}
      </section>
    </div>
  );
}
