// `EditorPlayerState` without its history: where the player stands, the
// seek requests it is to carry out, and how it plays. A seek request is a
// time and a counter, so asking for the same time twice is still two
// requests; the player's own time reports only move `currentTime`.
import { useCallback, useMemo, useState } from "react";

export interface EditorPlayerState {
  currentTime: number;
  seekSeq: number;
  seekTime: number;
  isPlaying: boolean;
  playbackSpeed: number;
  volume: number;
  isMuted: boolean;
}

export const SPEEDS = [0.25, 0.5, 1, 1.5, 2] as const;
export const FRAME_S = 1 / 30;
export const SKIP_S = 5;

export const INITIAL_PLAYER: EditorPlayerState = {
  currentTime: 0,
  seekSeq: 0,
  seekTime: 0,
  isPlaying: false,
  playbackSpeed: 1,
  volume: 1,
  isMuted: false,
};

const seekTo = (state: EditorPlayerState, t: number): EditorPlayerState => {
  const time = Math.max(0, Number.isFinite(t) ? t : 0);
  return { ...state, currentTime: time, seekTime: time, seekSeq: state.seekSeq + 1 };
};

export function usePlayerState() {
  const [state, setState] = useState<EditorPlayerState>(INITIAL_PLAYER);
  const ops = useMemo(
    () => ({
      play: () => setState((s) => (s.isPlaying ? s : { ...s, isPlaying: true })),
      pause: () => setState((s) => (s.isPlaying ? { ...s, isPlaying: false } : s)),
      toggle: () => setState((s) => ({ ...s, isPlaying: !s.isPlaying })),
      setPlaying: (playing: boolean) => setState((s) => (s.isPlaying === playing ? s : { ...s, isPlaying: playing })),
      seek: (t: number) => setState((s) => seekTo(s, t)),
      seekBy: (dt: number) => setState((s) => seekTo(s, s.currentTime + dt)),
      reportTime: (t: number) => setState((s) => (s.currentTime === t ? s : { ...s, currentTime: t })),
      setSpeed: (speed: number) => setState((s) => ({ ...s, playbackSpeed: speed })),
      setVolume: (volume: number) =>
        setState((s) => ({ ...s, volume: Math.min(1, Math.max(0, Number.isFinite(volume) ? volume : 1)), isMuted: false })),
      toggleMute: () => setState((s) => ({ ...s, isMuted: !s.isMuted })),
    }),
    [],
  );
  const takeStoredVolume = useCallback((volume: number) => setState((s) => ({ ...s, volume })), []);
  return { state, ...ops, takeStoredVolume };
}

export type PlayerControls = ReturnType<typeof usePlayerState>;
