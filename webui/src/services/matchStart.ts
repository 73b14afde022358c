// The frame switches to the current match page when a match starts: on the
// `live_event` "match_start", and when the live snapshot turns in-match,
// except for the first such turn after a "match_end" (the state that
// lingers right after a match). The hideout is no match.
import { useEffect, useRef } from "react";

import { onEventWhileMounted } from "./events";
import { type LiveFeed, useLiveSelector } from "./live";
import type { LiveSnapshot } from "./types";

function valid(value: unknown): boolean {
  if (value === undefined || value === null) return false;
  const text = String(value).toLowerCase();
  return text !== "" && text !== "none" && text !== "invalid";
}

// A match's id: decimal text other than "0", which the hideout reads.
const matchIdKnown = (value: unknown): boolean => typeof value === "string" && /^\d+$/.test(value) && !/^0+$/.test(value);

// The hideout's game rules read "GameInProgress" as a match's do, but with
// no match id and no modes: that phase counts only with a match's id.
export function snapshotInMatch(snapshot: LiveSnapshot | null | undefined): boolean {
  if (!snapshot?.attached || !snapshot.match_state) return false;
  const state = snapshot.match_state;
  return (
    (state.game_phase === "GameInProgress" && matchIdKnown(state.match_id)) ||
    (valid(state.game_mode) && valid(state.match_mode))
  );
}

// The decisions apart from React, so every case can be driven directly.
export class MatchStartSwitch {
  private previous = false;
  private skipNext = false;

  constructor(private readonly goToMatch: () => void) {}

  inMatchIs(now: boolean): void {
    if (now && !this.previous) {
      if (this.skipNext) this.skipNext = false;
      else this.goToMatch();
    }
    this.previous = now;
  }

  liveEvent(kind: unknown): void {
    if (kind === "match_start") {
      this.skipNext = false;
      this.previous = true;
      this.goToMatch();
    } else if (kind === "match_end") {
      this.skipNext = true;
    }
  }

  attachedIs(attached: boolean): void {
    if (!attached) this.skipNext = false;
  }
}

// `feed` is the live feed it reads (the program's by default).
export function useMatchStartSwitch(goToMatch: () => void, feed?: LiveFeed): void {
  const go = useRef(goToMatch);
  go.current = goToMatch;
  const machine = useRef<MatchStartSwitch | null>(null);
  if (!machine.current) machine.current = new MatchStartSwitch(() => go.current());

  const inMatch = useLiveSelector(snapshotInMatch, feed);
  const attached = useLiveSelector((snapshot) => Boolean(snapshot?.attached), feed);

  useEffect(() => machine.current!.attachedIs(attached), [attached]);
  useEffect(() => machine.current!.inMatchIs(inMatch), [inMatch]);
  useEffect(() => onEventWhileMounted("live_event", (payload) => machine.current!.liveEvent(payload?.kind)), []);
}
