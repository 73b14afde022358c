// Keeps one separate audio track in step with the video: small drifts are
// taken up by nudging the track's rate by 3%, larger ones (or a forced
// sync) by moving it to the video's time. A track that has no data past
// its position is starved: seeking it again only stalls it further, so it
// is moved at most once a second and reloaded when it stays behind.
//
// A seek is not instant: the track holds its target while the video plays
// on, so on a busy machine a track moved to the video's time lands as far
// behind as the seek took (0.1-0.5 s), and one moved again mid-seek never
// lands at all. So a seeking track is left to finish, the distance it
// landed from the video is learned, and the next move aims that far ahead.
export interface SyncedTrack {
  currentTime: number;
  playbackRate: number;
  readonly duration: number;
  readonly ended: boolean;
  readonly paused: boolean;
  readonly readyState: number;
  readonly seeking: boolean;
  play(): Promise<void> | void;
  pause(): void;
  load(): void;
}

export interface SyncedVideo {
  readonly currentTime: number;
  readonly playbackRate: number;
  readonly paused: boolean;
}

// Per track: when it was last moved to the video's time, how far ahead of
// the video a move aims, and whether the landing of the last move (made
// while the video played) is still to be measured.
export interface TrackSyncState {
  lastHardResync: number | null;
  seekLeadS: number;
  landingDue: boolean;
}

export const trackSyncState = (): TrackSyncState => ({ lastHardResync: null, seekLeadS: 0, landingDue: false });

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
  maxSeekLeadS: 1,
} as const;

export type SyncOutcome = "ended" | "reloaded" | "seeking" | "moved" | "nudged" | "restored" | "kept";

const refusedPlayIgnored = (track: SyncedTrack) => {
  try {
    const started = track.play();
    if (started && typeof started.catch === "function") started.catch(() => {});
  } catch {
    // A track the web view will not start plays with the next sync.
  }
};

const followPlayPause = (track: SyncedTrack, video: SyncedVideo) => {
  if (!video.paused && track.paused) refusedPlayIgnored(track);
  else if (video.paused && !track.paused) track.pause();
};

export function syncTrack(track: SyncedTrack, video: SyncedVideo, state: TrackSyncState, now: number, forced: boolean): SyncOutcome {
  if (track.ended || (Number.isFinite(track.duration) && track.duration > 0 && video.currentTime >= track.duration - SYNC.endMarginS)) {
    if (!track.paused) track.pause();
    return "ended";
  }
  const drift = track.currentTime - video.currentTime;
  const starved = track.readyState < SYNC.readyState;
  const sinceMove = state.lastHardResync === null ? Infinity : now - state.lastHardResync;
  if (starved && !video.paused && state.lastHardResync !== null && sinceMove >= SYNC.stallReloadMs) {
    state.lastHardResync = null;
    state.landingDue = false;
    track.load();
    return "reloaded";
  }
  if (track.seeking && !forced && sinceMove < SYNC.stallReloadMs) {
    followPlayPause(track, video);
    return "seeking";
  }
  if (state.landingDue && !track.seeking && !starved && !video.paused) {
    state.landingDue = false;
    state.seekLeadS = Math.min(Math.max(state.seekLeadS - drift / (video.playbackRate || 1), 0), SYNC.maxSeekLeadS);
  }
  const hardAllowed = !starved || sinceMove >= SYNC.seekThrottleMs;
  let outcome: SyncOutcome = "kept";
  if ((forced || Math.abs(drift) > SYNC.hardDriftS) && hardAllowed) {
    const lead = video.paused ? 0 : state.seekLeadS * video.playbackRate;
    const end = Number.isFinite(track.duration) && track.duration > 0 ? track.duration : Infinity;
    track.currentTime = Math.min(video.currentTime + lead, end);
    track.playbackRate = video.playbackRate;
    state.lastHardResync = now;
    state.landingDue = !video.paused;
    outcome = "moved";
  } else if (!starved && Math.abs(drift) > SYNC.softDriftS) {
    track.playbackRate = video.playbackRate * (drift > 0 ? SYNC.nudgeAhead : SYNC.nudgeBehind);
    outcome = "nudged";
  } else if (track.playbackRate !== video.playbackRate) {
    track.playbackRate = video.playbackRate;
    outcome = "restored";
  }
  followPlayPause(track, video);
  return outcome;
}
