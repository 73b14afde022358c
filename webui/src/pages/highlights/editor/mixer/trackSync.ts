// Keeps one separate audio track in step with the video: small drifts are
// taken up by nudging the track's rate by 3%, larger ones (or a forced
// sync) by moving it to the video's time. A track that has no data past
// its position is starved: seeking it again only stalls it further, so it
// is moved at most once a second and reloaded when it stays behind.
export interface SyncedTrack {
  currentTime: number;
  playbackRate: number;
  readonly duration: number;
  readonly ended: boolean;
  readonly paused: boolean;
  readonly readyState: number;
  play(): Promise<void> | void;
  pause(): void;
  load(): void;
}

export interface SyncedVideo {
  readonly currentTime: number;
  readonly playbackRate: number;
  readonly paused: boolean;
}

// Per track: when it was last moved to the video's time.
export interface TrackSyncState {
  lastHardResync: number | null;
}

export const SYNC = {
  hardDriftS: 0.15,
  softDriftS: 0.03,
  nudgeAhead: 0.97,
  nudgeBehind: 1.03,
  softPeriodMs: 250,
  seekThrottleMs: 1000,
  readyState: 3,
  stallReloadMs: 2000,
  endMarginS: 0.05,
} as const;

export type SyncOutcome = "ended" | "reloaded" | "moved" | "nudged" | "restored" | "kept";

const refusedPlayIgnored = (track: SyncedTrack) => {
  try {
    const started = track.play();
    if (started && typeof started.catch === "function") started.catch(() => {});
  } catch {
    // A track the web view will not start plays with the next sync.
  }
};

export function syncTrack(track: SyncedTrack, video: SyncedVideo, state: TrackSyncState, now: number, forced: boolean): SyncOutcome {
  if (track.ended || (Number.isFinite(track.duration) && track.duration > 0 && video.currentTime >= track.duration - SYNC.endMarginS)) {
    if (!track.paused) track.pause();
    return "ended";
  }
  const drift = track.currentTime - video.currentTime;
  const starved = track.readyState < SYNC.readyState;
  if (starved && !video.paused && state.lastHardResync !== null && now - state.lastHardResync >= SYNC.stallReloadMs) {
    state.lastHardResync = null;
    track.load();
    return "reloaded";
  }
  const hardAllowed = !starved || state.lastHardResync === null || now - state.lastHardResync >= SYNC.seekThrottleMs;
  let outcome: SyncOutcome = "kept";
  if ((forced || Math.abs(drift) > SYNC.hardDriftS) && hardAllowed) {
    track.currentTime = video.currentTime;
    track.playbackRate = video.playbackRate;
    state.lastHardResync = now;
    outcome = "moved";
  } else if (!starved && Math.abs(drift) > SYNC.softDriftS) {
    track.playbackRate = video.playbackRate * (drift > 0 ? SYNC.nudgeAhead : SYNC.nudgeBehind);
    outcome = "nudged";
  } else if (track.playbackRate !== video.playbackRate) {
    track.playbackRate = video.playbackRate;
    outcome = "restored";
  }
  if (!video.paused && track.paused) refusedPlayIgnored(track);
  else if (video.paused && !track.paused) track.pause();
  return outcome;
}
