// The Highlights tab: recording gameplay from the master switch to the
// storage limits. Preferences edit the draft; the capture engine's video
// and audio configurations are staged as "video" and "audio" and written
// by the same Save; the capture folder changes at once.
import type { ReactNode } from "react";

import { AudioSourcesPanel, useStagedSaves, useVideoConfig, VideoSettingsPanel } from "../../../components/capture";
import { join } from "../../../look";
import { sectionOf, type SettingsTabProps } from "../tabTypes";
import { onWhenTrue } from "./highlightPrefs";
import { RecordingSection } from "./RecordingSection";
import { StorageSection } from "./StorageSection";
import { useCaptureFolder } from "./useCaptureFolder";
import "./highlights.css";

// A section switched off by the master switch: greyed, and no control in
// it takes input; its stored values stay.
function Greyable({ off, className, children }: { off: boolean; className: string; children: ReactNode }) {
  return (
    <div className={join("highlight-settings__section", className, off && "is-greyed")} aria-disabled={off || undefined}
      inert={off || undefined}>
      {children}
    </div>
  );
}

export function HighlightSettings({ draft, onChange, onStage, stagedValue }: SettingsTabProps) {
  const highlights = sectionOf(draft, "highlights");
  const enabled = onWhenTrue(highlights.enabled);
  const change = (key: string, value: unknown) => onChange("highlights", key, value);
  const saves = useStagedSaves(onStage, stagedValue);
  // One video configuration for the panel and the clip storage limit, so
  // either edit stages the other's latest value too.
  const video = useVideoConfig(saves);
  const capture = useCaptureFolder();
  const running = capture.status?.running === true;

  return (
    <div className="settings-tab settings-tab--highlights highlight-settings">
      <RecordingSection highlights={highlights} onChange={change} />
      <Greyable off={!enabled} className="highlight-settings__video">
        <VideoSettingsPanel running={running} status={capture.status} saves={saves} shared={video} />
      </Greyable>
      <Greyable off={!enabled} className="highlight-settings__audio">
        <AudioSourcesPanel running={running} saves={saves} disabled={!enabled} />
      </Greyable>
      <Greyable off={!enabled} className="highlight-settings__storage">
        <StorageSection capture={capture} video={video} running={running}
          fullMatches={enabled && onWhenTrue(highlights.recordFullMatch)} highlights={highlights} onChange={change} />
      </Greyable>
    </div>
  );
}
