// Plays only the kept parts of a clip: on each animation frame while the
// media plays it finds where the media stands among the ranges, jumps over
// the gaps, and finishes at the end of the last range. The media element
// and everything around it come in from outside, so the same steps run
// against a stand-in in tests.
import type { Range } from "./segments";

export interface PlayableMedia {
  currentTime: number;
  readonly duration: number;
  readonly paused: boolean;
  readonly ended: boolean;
  readonly seeking: boolean;
  readonly readyState: number;
  play(): Promise<void> | void;
  pause(): void;
}

export interface PlaybackHooks {
  // A time to show; never a seek request.
  report(t: number): void;
  // The media jumped between ranges (the separate tracks follow at once).
  jumped(t: number): void;
  // The last range is done; the media and its tracks are paused.
  finished(): void;
  pauseTracks(): void;
  reloadTracks(): void;
}

// The media stands this close to a range's end: the next range is due.
export const RANGE_END_MARGIN_S = 0.05;
// Play pressed this close to the end starts again from the first range.
export const RESTART_MARGIN_S = 0.1;
// A seek that has not ended within this long no longer holds the checks.
export const SEEK_HOLD_MS = 2000;
export const CHECK_INTERVAL_MS = 100;
// A jump lands at the range's start; reading it back a hair earlier is
// still the range.
const LANDING_SLACK_S = 0.05;
// A media that plays, holds its current frame and yet whose time has not
// moved for this long has stalled (seen after a seek on a busy machine: the
// picture frozen for good): it is sent a hair on, which starts its decoding
// again.
export const STALL_MS = 1500;
export const STALL_NUDGE_S = 0.05;
const HAVE_CURRENT_DATA = 2;
// The media may land a few frames before where a jump sent it and stand
// there until it plays on; sending it again would land it there again, for
// ever. Within this much it is left to play into the range.
const LANDING_TOLERANCE_S = 0.25;

export class SegmentPlayback {
  ranges: Range[] = [];
  private seekBegan: number | null = null;
  private lastCheck = -Infinity;
  // Where the last jump sent the media, until it stands there.
  private landing: number | null = null;
  // The time last read while playing, and since when it has stood there.
  private lastTime = Number.NaN;
  private standingSince = 0;

  constructor(
    private readonly media: PlayableMedia,
    private readonly hooks: PlaybackHooks,
  ) {}

  seekStarted(now: number): void {
    this.seekBegan = now;
  }

  seekEnded(): void {
    this.seekBegan = null;
  }

  // The media was sent somewhere else than a jump sends it.
  moved(): void {
    this.landing = null;
  }

  // One animation frame while playing; false once playback finished and
  // the loop should stop.
  frame(now: number): boolean {
    if (now - this.lastCheck <= CHECK_INTERVAL_MS) return true;
    return this.check(now);
  }

  // A check outside the frames' pace: frames come seldom on a busy machine,
  // so a timer aimed at the end of the playing range makes this one.
  check(now: number): boolean {
    if (this.media.seeking && this.seekBegan !== null && now - this.seekBegan < SEEK_HOLD_MS) return true;
    if (this.media.paused) {
      this.lastTime = Number.NaN;
      return true;
    }
    this.lastCheck = now;
    this.nudgeIfStalled(now);
    return this.locate();
  }

  private nudgeIfStalled(now: number): void {
    const media = this.media;
    const t = media.currentTime;
    if (t !== this.lastTime || media.seeking || media.ended || media.readyState < HAVE_CURRENT_DATA) {
      this.lastTime = t;
      this.standingSince = now;
      return;
    }
    if (now - this.standingSince < STALL_MS) return;
    const on = Number.isFinite(media.duration) ? Math.min(t + STALL_NUDGE_S, media.duration) : t + STALL_NUDGE_S;
    media.currentTime = on;
    this.hooks.jumped(on);
    this.standingSince = now;
  }

  // Media seconds until the playing range's end is within the margin; null
  // outside a range.
  untilRangeEnd(): number | null {
    const t = this.media.currentTime;
    for (const range of this.ranges)
      if (t >= range.start - LANDING_SLACK_S && t < range.end - RANGE_END_MARGIN_S) return range.end - RANGE_END_MARGIN_S - t;
    return null;
  }

  private locate(): boolean {
    const t = this.media.currentTime;
    const ranges = this.ranges;
    // Without a kept range the media plays as it is.
    if (ranges.length === 0) {
      this.hooks.report(t);
      return true;
    }
    const landing = this.landing;
    if (landing !== null) {
      if (t < landing - LANDING_SLACK_S && landing - t <= LANDING_TOLERANCE_S) {
        this.hooks.report(landing);
        return true;
      }
      this.landing = null;
    }
    for (let i = 0; i < ranges.length; i++) {
      const range = ranges[i];
      if (t < range.start - LANDING_SLACK_S) return this.jump(range.start);
      if (t <= range.end) {
        if (t < range.end - RANGE_END_MARGIN_S) {
          this.hooks.report(t);
          return true;
        }
        const next = ranges[i + 1];
        return next ? this.jump(next.start) : this.finish();
      }
    }
    return this.finish();
  }

  private jump(t: number): boolean {
    this.media.currentTime = t;
    this.landing = t;
    this.hooks.jumped(t);
    return true;
  }

  finish(): boolean {
    this.media.pause();
    this.hooks.pauseTracks();
    this.hooks.finished();
    return false;
  }

  // Before playing: at the end (of the media, of the last range) it starts
  // again from the first range, with the separate tracks loaded afresh.
  // Answers the time it restarted at, or null.
  restartIfAtEnd(): number | null {
    const media = this.media;
    const last = this.ranges.at(-1);
    const known = media.readyState >= 1 && Number.isFinite(media.duration) && media.duration > 0;
    const atEnd =
      media.ended ||
      (last !== undefined && media.currentTime >= last.end - RESTART_MARGIN_S) ||
      (known && media.currentTime >= media.duration - RESTART_MARGIN_S);
    if (!atEnd) return null;
    const start = this.ranges[0]?.start ?? 0;
    media.currentTime = start;
    this.landing = null;
    this.hooks.reloadTracks();
    return start;
  }

  // Where the media goes when it has loaded and no seek is waiting.
  firstStart(): number {
    return this.ranges[0]?.start ?? 0;
  }
}
