// Texts of the four-in-a-row page that follow from numbers: how long ago
// the last move was, how long a ranked game has left, and whether the
// player is free to take a turn now.
import { useEffect, useState } from "react";

import type { LiveSnapshot } from "../../services/types";

export function relativeTime(timestamp: number, now: number): string {
  const seconds = Math.floor((now - timestamp) / 1000);
  if (seconds < 60) return "just now";
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  return `${Math.floor(hours / 24)}d ago`;
}

export function remainingTime(end: number, now: number): string {
  if (end <= now) return "Expired";
  const totalMinutes = Math.floor((end - now) / 60000);
  const hours = Math.floor(totalMinutes / 60);
  const minutes = totalMinutes % 60;
  return hours > 0 ? `${hours}h ${minutes}m` : `${minutes}m`;
}

const FREE_PHASES = new Set(["PreGame", "PostGame", "HeroSelection"]);

// Free when no game is attached, no match is in progress, or the match is
// in a phase where nobody plays.
export function isFreeToPlay(snapshot: LiveSnapshot | null): boolean {
  if (!snapshot?.attached || !snapshot.in_match) return true;
  return FREE_PHASES.has(snapshot.match_state.game_phase);
}

// The current time, refreshed each minute while `enabled`, so texts such
// as "5m ago" do not go stale on an open page.
export function useMinuteClock(enabled: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!enabled) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 60000);
    return () => clearInterval(timer);
  }, [enabled]);
  return now;
}
