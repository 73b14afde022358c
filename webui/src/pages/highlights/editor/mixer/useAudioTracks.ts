// The separate audio tracks of the shown clip: asked of the program
// whenever another clip is shown (unless its label list already says it
// has none), each given its local-media address. A clip that had no label
// list learns it from the answer. Until the answer the clip counts as
// having the tracks its labels name; a failure leaves the recorded mix.
import { useRef, useState } from "react";

import { clipAudioTracks } from "../../../../services/commands";
import type { ClipItem } from "../../../../services/notices";
import { useStandingEffect } from "../../../../services/useStandingEffect";
import { mediaUrls } from "../mediaUrl";
import { separateLabels } from "./levels";

export interface LoadedTrack {
  label: string;
  url: string;
}

export interface AudioTracks {
  clipId: unknown;
  // Null until loaded.
  tracks: LoadedTrack[] | null;
  // The video is muted and the tracks play beside it.
  separate: boolean;
}

const NONE: AudioTracks = { clipId: null, tracks: [], separate: false };

export function useAudioTracks(clip: ClipItem | null, reportLabels: (id: number, labels: string[]) => void): AudioTracks {
  const [state, setState] = useState<AudioTracks>(NONE);
  const clipId = clip?.id ?? null;
  const latest = useRef({ clip, reportLabels });
  latest.current = { clip, reportLabels };

  useStandingEffect((run) => {
    const shown = latest.current.clip;
    if (!shown || clipId === null) {
      setState(NONE);
      return;
    }
    const named = separateLabels(shown);
    if (named !== null && named.length === 0) {
      setState({ clipId, tracks: [], separate: false });
      return;
    }
    setState({ clipId, tracks: null, separate: named !== null });
    (async () => {
      try {
        const reply = (await clipAudioTracks(clipId as number)) as { labels?: unknown; tracks?: unknown } | null;
        await mediaUrls.ready();
        if (!run.stands()) return;
        if (named === null && Array.isArray(reply?.labels)) latest.current.reportLabels(clipId as number, reply.labels.map(String));
        const listed = Array.isArray(reply?.tracks) ? (reply.tracks as { label?: unknown; path?: unknown }[]) : [];
        const tracks = listed.flatMap((track) => {
          const url = mediaUrls.url(track?.path);
          return url ? [{ label: String(track?.label ?? ""), url }] : [];
        });
        setState({ clipId, tracks, separate: tracks.length > 0 });
      } catch (failure) {
        if (!run.stands()) return;
        console.warn("[EditorVideoPlayer] audio tracks unavailable, playing the recorded mix:", failure);
        setState({ clipId, tracks: [], separate: false });
      }
    })();
  }, [clipId]);

  // An answer for a clip no longer shown counts for nothing.
  return state.clipId === clipId ? state : { clipId, tracks: null, separate: (separateLabels(clip)?.length ?? 0) > 0 };
}
