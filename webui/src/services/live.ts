// The interface's one shared copy of the live game state. Pushes of `live`
// keep it current; one `get_live` fills it at start, and when the pushes
// fall quiet while the state moves on, polling takes over so a stalled
// event stream never leaves a page showing an old match. The game coming
// or going (`status`) is asked for at once. Polls that find nothing new
// come further apart, up to a minute: an idle window is not woken every
// few seconds to learn that nothing changed.
//
// The events stay attached once the first reader has started the feed: a
// page that comes back finds it current, and the polling watches a stream
// that is always there.
import { useRef } from "react";

import { subscribe as listen, type Unsubscribe } from "./bridge";
import { getLive } from "./commands";
import { FeedStore, useFeed, type Feed } from "./stores/feedStore";
import type { LiveMatchState, LivePlayer, LiveSnapshot } from "./types";

export const QUIET_MS = 6000;
export const POLL_MS = 3000;
export const POLL_LONGEST_MS = 60000;

const NO_PLAYERS: LivePlayer[] = [];

// `seq`, `v` and `walkers` change on every tick without the game changing.
export function sameSnapshot(a: LiveSnapshot | null, b: LiveSnapshot | null): boolean {
  if (!a || !b) return false;
  return (
    a.attached === b.attached &&
    a.in_match === b.in_match &&
    a.note === b.note &&
    a.spectating === b.spectating &&
    JSON.stringify(a.match_state) === JSON.stringify(b.match_state) &&
    JSON.stringify(a.players) === JSON.stringify(b.players)
  );
}

// One feed per page (`liveFeed`); tests build their own.
export class LiveFeed implements Feed<LiveSnapshot | null> {
  private readonly value = new FeedStore<LiveSnapshot | null>(null);
  private unlisten: Unsubscribe | null = null;
  private settingUp = false;
  private lastPush = 0;
  private pushed = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private pollGap = POLL_MS;

  current = (): LiveSnapshot | null => this.value.getSnapshot();
  getSnapshot = this.current;

  subscribe = (callback: () => void): (() => void) => {
    const leave = this.value.subscribe(callback);
    if (!this.unlisten && !this.settingUp) void this.start();
    return leave;
  };

  private take(snapshot: LiveSnapshot): void {
    this.lastPush = Date.now();
    this.value.set(snapshot);
  }

  private async start(): Promise<void> {
    this.settingUp = true;
    this.lastPush = Date.now();
    try {
      const unlistenLive = await listen<LiveSnapshot>("live", (payload) => {
        this.pushed = true;
        this.take(payload);
        // Quiet pushes are first asked about QUIET_MS after the last one.
        if (this.pollGap !== POLL_MS || !this.timer) {
          this.pollGap = POLL_MS;
          if (!this.settingUp) this.schedule(QUIET_MS);
        }
      });
      const unlistenStatus = await listen<unknown>("status", () => void this.ask()).catch(() => null);
      this.unlisten = () => {
        unlistenLive();
        unlistenStatus?.();
      };
    } catch {
      // The next new subscriber tries again; polling covers the gap.
    }
    try {
      const first = await getLive();
      if (first && !this.current()) this.take(first);
    } catch {
      // No answer: the first push fills the feed.
    }
    this.settingUp = false;
    this.schedule(POLL_MS);
  }

  private schedule(ms: number): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.poll();
    }, ms);
  }

  // The next poll comes once the pushes have been quiet for QUIET_MS, or
  // the gap after the last poll, whichever is later.
  private async poll(): Promise<void> {
    const quietFor = Date.now() - this.lastPush;
    if (this.value.readerCount === 0 || quietFor < QUIET_MS) {
      this.schedule(Math.max(QUIET_MS - quietFor, this.pollGap));
      return;
    }
    const moved = await this.ask();
    this.pollGap = moved ? POLL_MS : Math.min(this.pollGap * 2, POLL_LONGEST_MS);
    this.schedule(this.pollGap);
  }

  // One `get_live`; true when its answer moved the feed on.
  private async ask(): Promise<boolean> {
    const asked = Date.now();
    let answer: LiveSnapshot | null;
    try {
      answer = await getLive();
    } catch {
      return false;
    }
    // A push that came while the answer was on its way is the stream alive,
    // and its document may be newer than the answer: the answer is dropped.
    if (this.pushed && this.lastPush >= asked) return false;
    return this.recover(answer);
  }

  private recover(answer: LiveSnapshot | null): boolean {
    if (!answer || sameSnapshot(answer, this.current())) return false;
    // The program sends nothing when the game goes away, so polling is how
    // a detach is learnt: that is no stalled stream and no cause to warn.
    // Nor is a feed that never had a push (the program pushes on change
    // only, and the first document may go out before the window exists).
    if (answer.attached === false || !this.pushed) {
      this.take(answer);
      return true;
    }
    const quiet = Math.round((Date.now() - this.lastPush) / 1000);
    console.warn(
      `[useLive] live push quiet for ${quiet}s and the cached snapshot moved on (seq ${answer.seq}) — recovered by polling`,
    );
    this.take(answer);
    return true;
  }
}

export const liveFeed = new LiveFeed();

export interface LiveReader {
  snapshot: LiveSnapshot | null;
  players: LivePlayer[];
  matchState: LiveMatchState | null;
  clock: number | null;
  phase: string | null;
  inMatch: boolean;
  attached: boolean;
}

export function readerOf(snapshot: LiveSnapshot | null): LiveReader {
  const matchState = snapshot?.match_state ?? null;
  return {
    snapshot,
    players: Array.isArray(snapshot?.players) ? snapshot.players : NO_PLAYERS,
    matchState,
    clock: matchState?.clock ?? null,
    phase: matchState?.game_phase ?? null,
    inMatch: Boolean(snapshot?.in_match),
    attached: Boolean(snapshot?.attached),
  };
}

// Every reader sees the same snapshot in the same render.
export function useLive(feed: LiveFeed = liveFeed): LiveReader {
  const snapshot = useFeed(feed);
  const last = useRef<{ snapshot: LiveSnapshot | null; reader: LiveReader } | null>(null);
  if (!last.current || last.current.snapshot !== snapshot) last.current = { snapshot, reader: readerOf(snapshot) };
  return last.current.reader;
}

// A narrow reader re-renders only when its value changes (compared with
// Object.is, so the selector should return a primitive or a kept object).
export function useLiveSelector<T>(select: (snapshot: LiveSnapshot | null) => T, feed: LiveFeed = liveFeed): T {
  return useFeed(feed, select);
}

export const useLiveAttached = (feed?: LiveFeed) => useLiveSelector((s) => Boolean(s?.attached), feed);
export const useLivePhase = (feed?: LiveFeed) => useLiveSelector((s) => s?.match_state?.game_phase ?? null, feed);
export const useLiveInMatch = (feed?: LiveFeed) => useLiveSelector((s) => Boolean(s?.in_match), feed);
