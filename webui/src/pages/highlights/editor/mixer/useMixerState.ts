// The page's mixer, playback volume and audio-panel flag, all kept in the
// preferences' `highlights` section: the mixer and the volume are written
// 1000 ms after their last change (a write still waiting when the page is
// left goes out then), the panel flag at once. A stored mixer is taken only
// while the page has none of its own (the project's wins).
import { useCallback, useRef, useState } from "react";

import type { PreferenceStore } from "../../../../services/prefs";
import type { Preferences } from "../../../../services/types";
import { useStandingEffect } from "../../../../services/useStandingEffect";
import { useDelayedWrite } from "../../useDelayedWrite";
import { readMixer, type TrackLevel } from "./levels";

export const PREFERENCE_WRITE_DELAY_MS = 1000;

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

export const readVolume = (value: unknown) =>
  typeof value === "number" && Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 1;

export function useMixerState(preferences: PreferenceStore) {
  const [mixer, setMixerState] = useState<Record<string, TrackLevel>>({});
  const [volume, setVolumeState] = useState<number | null>(null);
  const [panelCollapsed, setPanelCollapsedState] = useState(false);
  const touched = useRef({ mixer: false, volume: false, panel: false });

  useStandingEffect(
    (run) => {
      preferences.load().then(
        run.keep((document: Preferences) => {
          const section: Record<string, unknown> = isObject(document?.highlights) ? document.highlights : {};
          const stored = readMixer(section.audioMixer);
          setMixerState((current) => (Object.keys(current).length > 0 || touched.current.mixer ? current : stored));
          if (!touched.current.volume) setVolumeState(readVolume(section.playbackVolume));
          if (!touched.current.panel) setPanelCollapsedState(section.audioPanelCollapsed === true);
        }),
      );
    },
    [preferences],
  );

  const writeMixer = useDelayedWrite<Record<string, TrackLevel>>((value) => {
    preferences.set("highlights", "audioMixer", value).then((ok) => {
      if (!ok) console.error("[HighlightsPage] mixer save failed:", "the preferences were not written");
    });
  }, PREFERENCE_WRITE_DELAY_MS);
  const writeVolume = useDelayedWrite<number>(
    (value) => void preferences.set("highlights", "playbackVolume", value),
    PREFERENCE_WRITE_DELAY_MS,
  );

  // From the user: stored later. From the project: taken as it is.
  const setMixer = useCallback(
    (next: Record<string, TrackLevel>) => {
      touched.current.mixer = true;
      setMixerState(next);
      writeMixer(next);
    },
    [writeMixer],
  );
  const resetMixer = useCallback(() => setMixer({}), [setMixer]);
  const takeProjectMixer = useCallback((levels: Record<string, TrackLevel>) => {
    touched.current.mixer = true;
    setMixerState(levels);
  }, []);
  const setVolume = useCallback(
    (next: number) => {
      touched.current.volume = true;
      setVolumeState(next);
      writeVolume(next);
    },
    [writeVolume],
  );
  const setPanelCollapsed = useCallback(
    (collapsed: boolean) => {
      touched.current.panel = true;
      setPanelCollapsedState(collapsed);
      void preferences.set("highlights", "audioPanelCollapsed", collapsed);
    },
    [preferences],
  );

  return { mixer, setMixer, resetMixer, takeProjectMixer, volume, setVolume, panelCollapsed, setPanelCollapsed };
}

export type MixerState = ReturnType<typeof useMixerState>;
