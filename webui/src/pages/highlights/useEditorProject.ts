// The editor project behind the page: read once the library has loaded
// (its reel and its mixer), then saved 400 ms after the last change of the
// reel or the mixer. A change still waiting when the page is left is saved
// on the way out rather than lost.
import { useEffect, useRef, useState, type Dispatch, type SetStateAction } from "react";

import { editorProjectLoad, editorProjectSave } from "../../services/commands";
import type { ClipItem } from "../../services/notices";
import { useStandingEffect } from "../../services/useStandingEffect";
import { projectOf, restoredMixer, restoredReel } from "./editorProject";
import type { MixerLevels, TrackLevel } from "./editor/mixer/levels";
import { useDelayedWrite } from "./useDelayedWrite";
import type { ReelClip } from "./useEditorState";

export const PROJECT_SAVE_DELAY_MS = 400;

function save(reel: readonly ReelClip[], mixer: MixerLevels) {
  editorProjectSave(projectOf(reel, mixer)).catch((failure) =>
    console.error("[HighlightsPage] editorProjectSave failed:", failure),
  );
}

export function useEditorProject(
  library: readonly ClipItem[],
  libraryLoaded: boolean,
  reel: readonly ReelClip[],
  setReel: Dispatch<SetStateAction<ReelClip[]>>,
  mixer: MixerLevels,
  setMixer: (mixer: Record<string, TrackLevel>) => void,
): boolean {
  const [ready, setReady] = useState(false);
  const asked = useRef(false);
  const latest = useRef({ library, setReel, setMixer });
  latest.current = { library, setReel, setMixer };

  useStandingEffect((run) => {
    if (!libraryLoaded || asked.current) return;
    asked.current = true;
    (async () => {
      try {
        const project = await editorProjectLoad().catch(() => null);
        if (!run.stands()) return;
        const levels = restoredMixer(project);
        if (levels) latest.current.setMixer(levels);
        const restored = restoredReel(project, latest.current.library);
        // Clips added while the project was on its way stay.
        if (restored) latest.current.setReel((current) => (current.length > 0 ? current : restored));
      } catch (failure) {
        console.error("[HighlightsPage] initial load failed:", failure);
      }
      if (run.stands()) setReady(true);
    })();
  }, [libraryLoaded]);

  const saveLater = useDelayedWrite<{ reel: readonly ReelClip[]; mixer: MixerLevels }>(
    (project) => save(project.reel, project.mixer),
    PROJECT_SAVE_DELAY_MS,
  );
  const readyRef = useRef(false);
  useEffect(() => {
    if (!ready) return;
    // The read itself is no change; from here on every change is saved.
    if (!readyRef.current) {
      readyRef.current = true;
      return;
    }
    saveLater({ reel, mixer });
  }, [ready, reel, mixer, saveLater]);

  return ready;
}
