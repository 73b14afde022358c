// The editor's player: one video element for every clip it shows (so a
// play the user started keeps the web view's leave to play sound), the
// kept ranges played one after another, and, when the clip has separate
// audio tracks, one audio element per track kept in step with the video
// while the video itself is muted.
import { LoaderCircle, TriangleAlert, Video } from "lucide-react";
import { forwardRef, useCallback, useEffect, useImperativeHandle, useLayoutEffect, useRef, useState } from "react";

import type { ClipItem } from "../../../services/notices";
import { useStandingEffect } from "../../../services/useStandingEffect";
import { mediaUrls } from "./mediaUrl";
import { effectiveLevel, masterLevel, trackVolume, type MixerLevels } from "./mixer/levels";
import { syncTrack, SYNC, trackSyncState, type TrackSyncState } from "./mixer/trackSync";
import type { AudioTracks } from "./mixer/useAudioTracks";
import { SegmentPlayback } from "./segmentPlayback";
import type { Range } from "./segments";

export interface EditorVideoPlayerProps {
  clip: ClipItem | null;
  ranges: Range[];
  isPlaying: boolean;
  speed: number;
  volume: number;
  muted: boolean;
  seekSeq: number;
  seekTime: number;
  audio: AudioTracks;
  mixer: MixerLevels;
  solo: string | null;
  onTime(t: number): void;
  onDuration(d: number): void;
  onEnd(): void;
  onPlayingChange(playing: boolean): void;
}

export interface PlayerHandle {
  // The media's own time when it has one, fresher than the last report.
  time(): number | null;
}

const HAVE_METADATA = 1;

const fileName = (path: unknown) => (typeof path === "string" ? (path.split(/[\\/]/).pop() ?? path) : "");

const interrupted = (error: unknown) => error instanceof DOMException && error.name === "AbortError";

export const EditorVideoPlayer = forwardRef<PlayerHandle, EditorVideoPlayerProps>(function EditorVideoPlayer(props, ref) {
  const { clip, ranges, isPlaying, speed, volume, muted, seekSeq, seekTime, audio, mixer, solo } = props;
  const video = useRef<HTMLVideoElement | null>(null);
  const tracks = useRef(new Map<string, HTMLAudioElement>());
  const syncStates = useRef(new Map<string, TrackSyncState>());
  const [resolverReady, setResolverReady] = useState(false);
  const [status, setStatus] = useState<"loading" | "ready" | "failed">("loading");
  const pendingSeek = useRef<number | null>(null);
  // Set while a new address loads: the element's own pause then is no stop.
  const switching = useRef(false);
  const endSignalled = useRef(false);

  const latest = useRef(props);
  latest.current = props;

  useStandingEffect((run) => {
    mediaUrls.ready().then(run.keep(() => setResolverReady(true)));
  }, []);

  const src = clip && resolverReady ? mediaUrls.url(clip.filePath) : null;
  const shownId = clip?.id ?? null;
  const noAddress = shownId !== null && resolverReady && !src;
  useLayoutEffect(() => {
    setStatus(noAddress ? "failed" : "loading");
    switching.current = src !== null;
    endSignalled.current = false;
  }, [shownId, src, noAddress]);

  useImperativeHandle(ref, () => ({
    time: () => {
      const media = video.current;
      return media && media.readyState >= HAVE_METADATA ? media.currentTime : null;
    },
  }));

  const applyLevels = useCallback(() => {
    const media = video.current;
    if (!media) return;
    const { audio: loaded, volume: v, muted: m, mixer: levels, solo: soloed } = latest.current;
    const master = masterLevel(v, m);
    media.muted = loaded.separate;
    media.volume = master;
    for (const [label, element] of tracks.current)
      element.volume = trackVolume(master, effectiveLevel(levels, soloed, label));
  }, []);

  const syncAll = useCallback((forced: boolean) => {
    const media = video.current;
    if (!media) return;
    const now = performance.now();
    for (const [label, element] of tracks.current) {
      if (element.readyState < HAVE_METADATA) continue;
      let state = syncStates.current.get(label);
      if (!state) syncStates.current.set(label, (state = trackSyncState()));
      syncTrack(element, media, state, now, forced);
    }
  }, []);

  const pauseTracks = useCallback(() => {
    const rate = video.current?.playbackRate ?? 1;
    for (const element of tracks.current.values()) {
      if (!element.paused) element.pause();
      element.playbackRate = rate;
    }
  }, []);

  const signalEnd = useCallback(() => {
    if (endSignalled.current) return;
    endSignalled.current = true;
    latest.current.onEnd();
  }, []);

  const playback = useRef<SegmentPlayback | null>(null);
  const controller = useCallback(() => {
    if (!playback.current && video.current)
      playback.current = new SegmentPlayback(video.current, {
        report: (t) => latest.current.onTime(t),
        jumped: (t) => {
          latest.current.onTime(t);
          syncAll(true);
        },
        finished: signalEnd,
        pauseTracks,
        reloadTracks: () => {
          for (const element of tracks.current.values()) element.load();
        },
      });
    if (playback.current) playback.current.ranges = latest.current.ranges;
    return playback.current;
  }, [pauseTracks, signalEnd, syncAll]);

  useEffect(() => {
    controller();
  }, [ranges, controller]);

  const startPlaying = useCallback(
    (what: string) => {
      const media = video.current;
      if (!media) return;
      endSignalled.current = false;
      Promise.resolve(media.play()).catch((error) => {
        if (interrupted(error)) return;
        console.error(what, error);
        latest.current.onPlayingChange(false);
      });
    },
    [],
  );

  // Play and pause as asked.
  useEffect(() => {
    const media = video.current;
    const segments = controller();
    if (!media || !segments) return;
    if (isPlaying) {
      if (!media.paused) return;
      const restarted = segments.restartIfAtEnd();
      if (restarted !== null) latest.current.onTime(restarted);
      if (media.readyState >= HAVE_METADATA) startPlaying("[EditorVideoPlayer] Play failed:");
      syncAll(true);
    } else if (!media.paused) {
      media.pause();
      pauseTracks();
    }
  }, [isPlaying, controller, pauseTracks, startPlaying, syncAll]);

  // The loop: segment checks on every frame and when the playing range is
  // due to end.
  useEffect(() => {
    if (!isPlaying) return;
    const segments = controller();
    if (!segments) return;
    let frame = 0;
    let boundary: ReturnType<typeof setTimeout> | undefined;
    const stop = () => {
      if (frame) cancelAnimationFrame(frame);
      clearTimeout(boundary);
      frame = 0;
    };
    const aim = () => {
      clearTimeout(boundary);
      const left = segments.untilRangeEnd();
      const rate = video.current?.playbackRate || 1;
      if (left === null) return;
      boundary = setTimeout(() => {
        if (segments.check(performance.now())) aim();
        else stop();
      }, (left * 1000) / rate);
    };
    const tick = (now: number) => {
      if (!segments.frame(now)) {
        stop();
        return;
      }
      aim();
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return stop;
  }, [isPlaying, controller]);

  // Soft track syncs every 250 ms on a timer of their own: the tracks are
  // heard whether or not frames are drawn, and a busy software renderer or
  // a window out of sight draws few or none.
  useEffect(() => {
    if (!isPlaying) return;
    const soft = setInterval(() => {
      if (tracks.current.size > 0) syncAll(false);
    }, SYNC.softPeriodMs);
    return () => clearInterval(soft);
  }, [isPlaying, syncAll]);

  // A seek request: at once when the media knows its length, else once it does.
  const lastSeek = useRef(seekSeq);
  useEffect(() => {
    if (seekSeq === lastSeek.current) return;
    lastSeek.current = seekSeq;
    const media = video.current;
    if (media && media.readyState >= HAVE_METADATA && !switching.current) {
      media.currentTime = Math.min(Math.max(0, seekTime), Number.isFinite(media.duration) ? media.duration : seekTime);
      controller()?.moved();
      syncAll(true);
    } else {
      pendingSeek.current = seekTime;
    }
  }, [seekSeq, seekTime, syncAll, controller]);

  useEffect(() => {
    const media = video.current;
    if (media) media.playbackRate = speed;
    for (const element of tracks.current.values()) element.playbackRate = speed;
  }, [speed]);

  useEffect(applyLevels, [volume, muted, mixer, solo, audio, applyLevels]);
  useEffect(() => {
    syncStates.current.clear();
    syncAll(true);
  }, [audio.tracks, syncAll]);

  const onMetadata = () => {
    const media = video.current;
    const segments = controller();
    if (!media || !segments) return;
    switching.current = false;
    if (Number.isFinite(media.duration) && media.duration > 0) latest.current.onDuration(media.duration);
    const waiting = pendingSeek.current;
    pendingSeek.current = null;
    const duration = Number.isFinite(media.duration) ? media.duration : Infinity;
    media.currentTime = waiting !== null ? Math.min(Math.max(0, waiting), duration) : segments.firstStart();
    segments.moved();
    media.playbackRate = latest.current.speed;
    applyLevels();
    syncAll(true);
    if (latest.current.isPlaying) startPlaying("[EditorVideoPlayer] Auto-play failed:");
  };

  const trackRef = (label: string) => (element: HTMLAudioElement | null) => {
    if (element) tracks.current.set(label, element);
    else {
      tracks.current.delete(label);
      syncStates.current.delete(label);
    }
  };

  const onTrackMetadata = (label: string) => {
    const element = tracks.current.get(label);
    if (element) element.playbackRate = video.current?.playbackRate ?? latest.current.speed;
    applyLevels();
    syncAll(true);
  };

  const loadedTracks = audio.clipId === (clip?.id ?? null) ? (audio.tracks ?? []) : [];

  return (
    <div className="editor-player" data-status={clip ? status : "empty"}>
      <video
        ref={video}
        className="editor-player__video"
        src={src ?? undefined}
        playsInline
        preload="auto"
        hidden={!clip || status === "failed"}
        onLoadedMetadata={onMetadata}
        onDurationChange={() => {
          const media = video.current;
          if (media && !switching.current && Number.isFinite(media.duration) && media.duration > 0)
            latest.current.onDuration(media.duration);
        }}
        onLoadedData={() => setStatus("ready")}
        onError={() => src && setStatus("failed")}
        onPlay={() => latest.current.onPlayingChange(true)}
        onPause={() => {
          if (!switching.current) latest.current.onPlayingChange(false);
        }}
        onSeeking={() => controller()?.seekStarted(performance.now())}
        onSeeked={() => {
          controller()?.seekEnded();
          syncAll(true);
        }}
        onRateChange={() => syncAll(false)}
        onEnded={() => {
          pauseTracks();
          signalEnd();
        }}
      />
      {loadedTracks.map((track) => (
        <audio
          key={`${String(clip?.id)}:${track.label}`}
          ref={trackRef(track.label)}
          src={track.url}
          preload="auto"
          data-track={track.label}
          onLoadedMetadata={() => onTrackMetadata(track.label)}
        />
      ))}
      {!clip && (
        <div className="editor-player__empty">
          <Video aria-hidden="true" />
          <p className="editor-player__empty-title">No Clip Selected</p>
          <ul className="editor-player__hints">
            <li>Click any clip to preview it here</li>
            <li>
              Press <strong>+ Timeline</strong> on a clip to add it to the editor
            </li>
            <li>Click a clip in the timeline below to start editing</li>
          </ul>
        </div>
      )}
      {clip && status === "loading" && (
        <div className="editor-player__loading" role="status">
          <LoaderCircle className="qm-spin" aria-hidden="true" />
          <span>Loading clip…</span>
        </div>
      )}
      {clip && status === "failed" && (
        <div className="editor-player__failed" role="alert">
          <TriangleAlert aria-hidden="true" />
          <p>This clip could not be played</p>
          <p className="editor-player__file">{fileName(clip.filePath)}</p>
        </div>
      )}
    </div>
  );
});
